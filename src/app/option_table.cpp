#include "app/option_table.h"

#include <cstring>

const option_spec* option_of_letter(char letter) {
    for (const option_spec& o : OPTIONS) {
        if (o.letter == letter && letter != '\0' && o.by_letter) {
            return &o;
        }
    }
    return nullptr;
}

const option_spec* option_of_long_name(const char* name, std::size_t length) {
    for (const option_spec& o : OPTIONS) {
        if (std::strlen(o.long_name) == length && std::strncmp(o.long_name, name, length) == 0) {
            return &o;
        }
    }
    return nullptr;
}
