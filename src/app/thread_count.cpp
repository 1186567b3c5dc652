#include "app/thread_count.h"

#include "lorvenk/lorvenk.h"

bool read_thread_count(const char* text, int& threads) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = 10 * value + (*c - '0');
        if (value > LORVENK_MAX_THREADS) {
            return false; // before it can overflow
        }
    }
    if (value < 1) {
        return false;
    }
    threads = value;
    return true;
}
