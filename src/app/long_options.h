#pragma once

// The long names of the option letters, as GNU tools spell them: "--rate 16000" and
// "--rate=16000" both stand for "-r 16000".
struct long_option_word {
    char letter;       // the letter it stands for; '\0' for a name nobody knows
    const char* value; // the text after "=", or nullptr when there is no "="
};

// Reads `word`, which begins with "--". The name must be given in full. "--version" gives
// the letter 'V', "--help" 'h'.
long_option_word read_long_option(const char* word);
