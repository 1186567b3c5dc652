/*
 * Holds message texts as inline constants, so that all sources including them share one
 * definition. Those with conversions are printf formats, and the conversions fix the number, type
 * and order of the arguments a caller must pass.
 */
#pragma once

// The tool's own texts for the faults the module shares with it.
inline constexpr const char* REFERENCE_OPEN_TEXT = "Error opening reference input file: %s !!\n";
inline constexpr const char* PROCESSED_OPEN_TEXT = "Error opening evaluated input file: %s !!\n";
inline constexpr const char* FLAG_OPEN_TEXT = "Error opening VAD input file: %s !!\n";
inline constexpr const char* REFERENCE_READ_TEXT = "Error reading reference input file: %s !!\n";
inline constexpr const char* PROCESSED_READ_TEXT = "Error reading evaluated input file: %s !!\n";
inline constexpr const char* FLAG_READ_TEXT = "Error reading VAD input file: %s !!\n";
inline constexpr const char* UNSUPPORTED_WAV_TEXT =
    "Unsupported WAV format in %s (16-bit PCM mono only) !!\n";
// Takes the path, an unsigned rate and a floating-point rate, in that order. The last is padded to
// five places: 44100 and 8000 print as "is 44100 Hz, not  8000 Hz".
inline constexpr const char* WAV_RATE_TEXT = "Sampling frequency of %s is %u Hz, not %5.0f Hz !!\n";
inline constexpr const char* DAMAGED_WAV_TEXT = "Damaged WAV header in %s !!\n";
inline constexpr const char* BAD_RATE_TEXT = "Incorrect sampling frequency specified.\n\n";
inline constexpr const char* BAD_BANDS_TEXT = "Incorrect frequency bands specified.\n\n";
// Takes two edges: 8000 and 4000 print as "(8000.0, 4000.0)". The text has no line end of its own.
inline constexpr const char* BAD_ORDER_TEXT =
    "Warning: execution ended due to Bad Order of Frequency Bands (%6.1f, %6.1f)!";
inline constexpr const char* NO_BANDS_TEXT =
    "Warning: execution terminated because No Frequency Bands Defined!";
inline constexpr const char* LOW_RESOLUTION_TEXT =
    "Warning!!: execuation terminated because of Unsufficient Frequency Resolution\n";
inline constexpr const char* EMPTY_BAND_TEXT =
    "Warning: execution ended due to Empty Frequency Band (%6.1f, %6.1f)!";
inline constexpr const char* MISSING_FLAG_TEXT =
    "Warning: execution terminated caused by missing data in the VAD file:\n"
    "         the VAD file must have the same length as the # of Frames!\n";
