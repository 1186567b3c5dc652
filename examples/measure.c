/* measure REFERENCE PROCESSED RATE
 *
 * Measures the gain between two raw 16-bit mono files (native byte order) at RATE Hz through
 * the lorvenk library and prints one line per band, as the lorvenk tool's results entry
 * prints it. Build against an installed library with
 *     cc measure.c $(pkg-config --cflags --libs lorvenk) -o measure
 */
#include <stdio.h>
#include <stdlib.h>

#include <lorvenk/lorvenk.h>

#define PIECE 4096 /* samples read from each file at a time: any size will do */

static int fail(const char* what, const char* detail) {
    fprintf(stderr, "measure: %s: %s\n", what, detail);
    return 1;
}

/* Feeds both files in pieces until either ends; a trailing part of a frame is left over. */
static lorvenk_error feed_files(lorvenk_measurement* m, FILE* reference, FILE* processed) {
    static int16_t ref[PIECE];
    static int16_t proc[PIECE];
    for (;;) {
        const size_t got_ref = fread(ref, sizeof ref[0], PIECE, reference);
        const size_t got_proc = fread(proc, sizeof proc[0], PIECE, processed);
        const size_t count = got_ref < got_proc ? got_ref : got_proc;
        const lorvenk_error error = lorvenk_feed(m, ref, proc, count);
        if (error != LORVENK_OK || count < PIECE) {
            return error;
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: measure REFERENCE PROCESSED RATE\n");
        return 2;
    }
    FILE* reference = fopen(argv[1], "rb");
    if (reference == NULL) {
        return fail("cannot open", argv[1]);
    }
    FILE* processed = fopen(argv[2], "rb");
    if (processed == NULL) {
        fclose(reference);
        return fail("cannot open", argv[2]);
    }

    lorvenk_measurement* m = NULL;
    lorvenk_error error = lorvenk_create(strtof(argv[3], NULL), NULL, 0, 0, &m, NULL);
    if (error == LORVENK_OK) {
        error = feed_files(m, reference, processed);
    }
    const int unreadable = ferror(reference) || ferror(processed);
    fclose(reference);
    fclose(processed);
    if (error != LORVENK_OK) {
        lorvenk_destroy(m);
        return fail("cannot measure", lorvenk_error_message(error));
    }
    if (unreadable) {
        lorvenk_destroy(m);
        return fail("cannot read", "a signal file");
    }

    for (int b = 0; b < lorvenk_bands_listed(m); ++b) {
        lorvenk_band band;
        lorvenk_get_band(m, b, &band);
        printf("Ener Ratio (Out/In) for critical band %2i (%5.0f Hz - %5.0f Hz) = %+10.6f dB  "
               "(%+7.2f%%)\n",
               band.band, (double)band.low_hz, (double)band.high_hz, band.gain_db,
               band.change_percent);
    }
    lorvenk_destroy(m);
    return 0;
}
