/* lorvenk: the gain a processing stage applied, band by band.
 *
 * One measurement compares a reference signal (before the stage) with a processed signal
 * (after it). Both are 16-bit samples at one rate; the measurement cuts them into 20 ms frame
 * pairs, windows and transforms each pair, and adds each band's floored mean bin energy into
 * a reference and a processed total. The figures it gives are those the lorvenk tool prints
 * in its results entry, bit for bit.
 *
 *     lorvenk_measurement* m = NULL;
 *     if (lorvenk_create(16000.0f, NULL, 0, 0, &m, NULL) != LORVENK_OK) { ... }
 *     lorvenk_feed(m, ref, proc, count);      as often as needed, pieces of any size
 *                                             (lorvenk_feed_float for float samples)
 *     for (int b = 0; b < lorvenk_bands_listed(m); ++b) {
 *         lorvenk_band band;
 *         lorvenk_get_band(m, b, &band);      band.gain_db, band.change_percent, ...
 *     }
 *     lorvenk_destroy(m);
 *
 * Pointer arguments must not be NULL unless a call says otherwise; a sample or flag pointer
 * may be NULL when its count is 0.
 * Every call returns a lorvenk_error (or a plain value that cannot fail); nothing prints,
 * nothing ends the process, and there is no global state: measurements are independent of
 * each other, and one measurement is used by one thread at a time. A measurement may start
 * threads of its own to analyse frame pairs (lorvenk_set_threads); it never calls back from
 * them.
 */
#ifndef LORVENK_LORVENK_H
#define LORVENK_LORVENK_H

#include <stddef.h>
#include <stdint.h>

#define LORVENK_VERSION_MAJOR 1
#define LORVENK_VERSION_MINOR 0
#define LORVENK_VERSION_PATCH 0
#define LORVENK_VERSION_STRING "1.0.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in the preprocessor. */
#define LORVENK_VERSION_NUMBER                                                                     \
    (LORVENK_VERSION_MAJOR * 10000 + LORVENK_VERSION_MINOR * 100 + LORVENK_VERSION_PATCH)

/* Slots of a band table: a measurement has at most this many bands. */
#define LORVENK_BAND_SLOTS 25

/* The floor of a band's mean bin energy in one frame: a band whose mean lies below it
 * counts with this value instead. */
#define LORVENK_ENERGY_FLOOR 0.03f

/* The amplitude of a full-scale sine, which reads 0 dBFS in the band that holds it. */
#define LORVENK_FULL_SCALE 32767.0

/* The most threads a measurement analyses with (lorvenk_set_threads). */
#define LORVENK_MAX_THREADS 64

/* The most threads the default count (0) stands for, however many CPUs there are: the
 * library's limit. */
#define LORVENK_DEFAULT_THREAD_LIMIT LORVENK_MAX_THREADS

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define LORVENK_API
#elif defined(__GNUC__)
#define LORVENK_API __attribute__((visibility("default")))
#else
#define LORVENK_API
#endif

typedef enum lorvenk_error {
    LORVENK_OK = 0,
    /* Arguments */
    LORVENK_ERROR_NULL_ARGUMENT = 1,    /* a pointer that must not be NULL was NULL */
    LORVENK_ERROR_BAD_RATE = 2,         /* not one of the accepted sampling rates */
    LORVENK_ERROR_BAD_BAND_COUNT = 3,   /* band_count negative or above LORVENK_BAND_SLOTS */
    LORVENK_ERROR_BAD_BAND_EDGE = 4,    /* an edge that is not a positive finite number */
    LORVENK_ERROR_BAD_INDEX = 5,        /* a band index outside the bands asked about */
    LORVENK_ERROR_NO_FLAGS = 6,         /* flags fed to a measurement created without them */
    LORVENK_ERROR_BAD_THREAD_COUNT = 7, /* a thread count outside 0 to LORVENK_MAX_THREADS */
    LORVENK_ERROR_NOT_FINITE = 8,       /* a float sample that is a NaN or an infinity */
    LORVENK_ERROR_BAD_SIZE = 9,         /* a struct size this library does not know (_sized) */
    /* Set-up faults: the band table does not fit the rate (lorvenk_fault names the edges) */
    LORVENK_ERROR_BAD_ORDER = 10,      /* an edge not above the one before it */
    LORVENK_ERROR_NO_BANDS = 11,       /* the table holds no band (band_count 0) */
    LORVENK_ERROR_LOW_RESOLUTION = 12, /* the first edge lies below two bins of resolution */
    LORVENK_ERROR_EMPTY_BAND = 13,     /* a band that the walk reaches receives no bin */
    /* Measurement faults */
    LORVENK_ERROR_MISSING_FLAG = 20,    /* a frame pair completed with no flag fed for it */
    LORVENK_ERROR_FAILED = 21,          /* an earlier fault stopped this measurement */
    LORVENK_ERROR_TOO_MANY_FRAMES = 22, /* a frame pair past the 2^31 - 1 that are counted */
    LORVENK_ERROR_OUT_OF_MEMORY = 30,   /* no memory, or more flags queued than 2^31 - 1 */
    /* The wide-range analysis */
    LORVENK_ERROR_ALREADY_FED = 40,   /* turned on after samples came */
    LORVENK_ERROR_NO_WIDE_RANGE = 41, /* its figures asked of a measurement without it */
    LORVENK_ERROR_BAD_RESOLUTION =
        42 /* a bin spacing whose frames would not be 256 to 65536 points */
} lorvenk_error;

/* What a failed lorvenk_create reports: the error and the edges its warning names
 * (the band's lower and upper edge in Hz; both 0 where the error names none). */
typedef struct lorvenk_fault {
    lorvenk_error error;
    float lower_hz;
    float upper_hz;
} lorvenk_fault;

/* One band's figures, exactly as the results entry prints them. */
typedef struct lorvenk_band {
    int band;              /* 0 for the lowest band */
    float low_hz;          /* 0 for band 0, else the previous band's upper edge */
    float high_hz;         /* the band's upper edge, clamped to half the sampling rate */
    float ref_total;       /* sum over the analysed frames of the floored reference means */
    float proc_total;      /* the same for the processed signal */
    float ratio;           /* proc_total / ref_total, in single precision */
    double gain_db;        /* 10 * log10(ratio + 0.00001) */
    double change_percent; /* (ratio - 1) * 100 */
} lorvenk_band;

/* The structs that the _sized calls fill grow only at their end: a later version may add
 * fields after the last, never change or move one. A program passes sizeof of the struct as
 * its own header declares it, and gets the fields it knows. */

/* A band's figures beyond the entry's. The entry's totals are single-precision sums that
 * round more coarsely as they grow, and its dB value has 0.00001 added to the ratio; these
 * are what a long input or a deep cut needs. A value that does not exist is NAN. */
typedef struct lorvenk_band_detail {
    int band;
    /* The same floored means as ref_total and proc_total, summed in double precision, and
     * their ratio proc / ref. */
    double ref_precise_total;
    double proc_precise_total;
    double ratio_precise;
    double gain_db_precise; /* 10 * log10(ratio_precise), no bias; NAN for a ratio of 0 */
    /* The band's level over the analysed frames in dBFS: its share of the frames' energy by
     * Parseval's relation, normalised by the window's power, against a full-scale sine:
     * 10 * log10(4 * E / (F * N * W * LORVENK_FULL_SCALE^2)), where E sums |X_k|^2 over the
     * band's bins and the F analysed frames (bin N/2 at half weight), N is the transform
     * length and W the sum of the squared window coefficients. NAN when every bin of the
     * band was 0 in every analysed frame. */
    double ref_level_dbfs;
    double proc_level_dbfs;
    int32_t ref_floor_frames; /* analysed frames whose reference mean sat at the floor */
} lorvenk_band_detail;

/* A band's figures from the wide-range analysis (lorvenk_set_wide_range, lorvenk_create_wide).
 * It cuts the same samples into frames of L points, L the smallest power of two (256 to
 * 65536) with fs / L at most the bin spacing asked for (LORVENK_WIDE_RESOLUTION_HZ unless
 * given), starting at the first sample and every L / 8 samples after; a frame is used once all
 * its L samples of both signals have come. Each is windowed with the periodic 7-term
 * Blackman-Harris window w and transformed; bin k, at k * fs / L for 0 <= k <= L / 2, belongs
 * to the band with low <= k * fs / L < high, and the last band takes the bin at fs / 2 as well
 * when its upper edge lies there. With flags, the samples are gated before they are framed:
 * an inactive frame pair's samples weigh 0, an active pair's 1, rising (or falling) over the
 * first (or last) half of an active pair next to an inactive one; a frame is used when it
 * holds an active sample, and the last pair's samples are not used. No floor applies
 * anywhere. */
typedef struct lorvenk_wide_band {
    int band;
    int frame_length; /* L */
    int32_t frames;   /* F: the wide frames used */
    int bins;         /* the band's bins in each frame; 0 for a band narrower than fs / L */
    /* E: the sums, in double precision, of |X_k|^2 over the band's bins and the frames used,
     * bins 0 and L / 2 at half weight. */
    double ref_energy;
    double proc_energy;
    /* 10 * log10(proc_energy / ref_energy); NAN where ref_energy is 0, -INFINITY where only
     * proc_energy is. */
    double gain_db;
    /* 10 * log10(4 * E / (F * L * W * LORVENK_FULL_SCALE^2)), W the sum of w[n]^2: a
     * full-scale sine reads 0 dBFS. With flags, F is the sum of the squared gate over the
     * samples divided by L / 8. NAN with no frame used, -INFINITY where E is 0. */
    double ref_level_dbfs;
    double proc_level_dbfs;
    /* Added after 1.0 (lorvenk_get_wide_band_sized fills them). Non-zero where the energy
     * that leaked across the band's edges could move gain_db by more than 0.1 dB: the bin
     * spacing does not resolve what lies at the band's edges. The leakage is judged from the
     * powers of the 14 bins on either side of each edge, summed over the frames: the excess
     * of the 7 nearest over the trend of the 7 beyond, or what the other side's bins spread
     * across through the window's response, whichever is smaller. */
    int limited;
    double resolution_hz; /* the bin spacing fs / L */
} lorvenk_wide_band;

/* The wide-range analysis's bin spacing when none is given, in Hz. */
#define LORVENK_WIDE_RESOLUTION_HZ 2.0

/* One frame pair, as handed to a frame callback. For an inactive frame (its flag was 0)
 * `bands` is 0 and the arrays are not to be read. */
typedef struct lorvenk_frame {
    int32_t index;          /* 0 for the first frame pair */
    int active;             /* 1 when the pair was analysed */
    int bands;              /* bands reached, or 0 for an inactive frame */
    const float* ref_means; /* floored mean bin energy per band, `bands` values */
    const float* proc_means;
    /* The band's level in this frame in dBFS, calibrated as ref_level_dbfs (with F = 1);
     * NAN where every bin of the band is 0. `bands` values each. */
    const double* ref_dbfs;
    const double* proc_dbfs;
} lorvenk_frame;

typedef void (*lorvenk_frame_callback)(void* context, const lorvenk_frame* frame);

typedef struct lorvenk_measurement lorvenk_measurement;

/* The library's version, "MAJOR.MINOR.PATCH"; equals LORVENK_VERSION_STRING of the header it
 * was built with. */
LORVENK_API const char* lorvenk_version(void);

/* A short English description of `error`, never NULL (also for unknown codes). */
LORVENK_API const char* lorvenk_error_message(lorvenk_error error);

/* Creates a measurement at `fs` Hz: 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100,
 * 48000, 88200 or 96000.
 * `band_edges`: NULL for the compiled-in table (4000, 8000, 16000, 20000 Hz), or
 * `band_count` upper edges in Hz, ascending, each a positive finite number; edges above half
 * the rate are clamped to it. A table of 0 edges is LORVENK_ERROR_NO_BANDS.
 * `with_flags`: non-zero when every frame pair is gated by a flag fed with lorvenk_feed_flags.
 * On success *out holds the measurement; on failure *out is NULL and, where `fault` is not
 * NULL, *fault tells the error and the edges it concerns. */
LORVENK_API lorvenk_error lorvenk_create(float fs, const float* band_edges, int band_count,
                                         int with_flags, lorvenk_measurement** out,
                                         lorvenk_fault* fault);

/* As lorvenk_create, with the wide-range analysis turned on at a bin spacing of at most
 * `resolution_hz` (0: LORVENK_WIDE_RESOLUTION_HZ); LORVENK_ERROR_BAD_RESOLUTION where its
 * frames would not be 256 to 65536 points. A first band edge below two bins of the entry's
 * resolution is accepted here when it lies at least 8 bins of the wide frames above 0 Hz
 * (the wide figures resolve it); LORVENK_ERROR_LOW_RESOLUTION below that. */
LORVENK_API lorvenk_error lorvenk_create_wide(float fs, const float* band_edges, int band_count,
                                              int with_flags, double resolution_hz,
                                              lorvenk_measurement** out, lorvenk_fault* fault);

/* Frees a measurement; does nothing for NULL. */
LORVENK_API void lorvenk_destroy(lorvenk_measurement* m);

/* Calls `callback` with every frame pair as it completes, active or not, until it is
 * replaced; NULL stops the calls. The frame and its arrays are valid during the call only;
 * the callback must not feed the measurement that calls it. */
LORVENK_API lorvenk_error lorvenk_set_frame_callback(lorvenk_measurement* m,
                                                     lorvenk_frame_callback callback,
                                                     void* context);

/* Queues the flags of the next `count` frame pairs (non-zero: analyse the pair). A
 * measurement with flags analyses a pair only once its flag has been fed: feed the flags of
 * a piece's frames before (or with) its samples. */
LORVENK_API lorvenk_error lorvenk_feed_flags(lorvenk_measurement* m, const int16_t* flags,
                                             size_t count);

/* Feeds `count` reference and `count` processed samples, the next of each signal. Pieces
 * may have any size and need not end on a frame boundary; what is left of a frame waits for
 * the next piece. A frame pair that completes while a flag is due and none is queued fails
 * the measurement with LORVENK_ERROR_MISSING_FLAG; its figures then stay as they were
 * before that pair, and every later feed returns LORVENK_ERROR_FAILED. */
LORVENK_API lorvenk_error lorvenk_feed(lorvenk_measurement* m, const int16_t* reference,
                                       const int16_t* processed, size_t count);

/* lorvenk_feed for samples in single precision on the 16-bit scale: full scale is +-32768,
 * so a 16-bit sample x is fed as x, and the figures equal those of lorvenk_feed with the same
 * values. A sample read from an audio file as v within +-1 is fed as v * 32768 (a power of
 * two, so the product is exact and the figures are those of the 16-bit samples). Samples
 * within +-1 fed as they are sit about 90 dB below full scale, where LORVENK_ENERGY_FLOOR
 * swamps quiet bands: their figures are not those of the same signal at full scale. Samples and
 * frame pairs count as for lorvenk_feed; the two feeds may be mixed.
 * A call with a sample that is a NaN or an infinity, in either signal, returns
 * LORVENK_ERROR_NOT_FINITE and takes none of its samples; the measurement goes on as
 * before the call. Finite samples so large that the sums overflow give totals and figures
 * that are infinite or NaN: check them with isfinite where such samples may come. */
LORVENK_API lorvenk_error lorvenk_feed_float(lorvenk_measurement* m, const float* reference,
                                             const float* processed, size_t count);

/* Frame pairs that the measurement's threads may read for themselves (lorvenk_feed_pairs),
 * each its own blocks, from a file whose frames lie at known places: reading then goes on on
 * every thread, not only in the one that feeds. Exactly one of `read` and `read_float` is
 * set. Either reads the pairs `first` to `first + count - 1`, counted from the first pair of
 * the feed: the lorvenk_frame_length samples of each pair's reference frame into `reference`,
 * one frame after the other, as many processed samples into `processed`, and for a
 * measurement with flags the pairs' flags into `flags` (NULL without flags). It returns how
 * many pairs, from the first, came whole with their flags; fewer than `count` ends the
 * signals there. It is called from several threads at once, for different pairs, and must be
 * safe for that; pairs beyond the end may be asked for. */
typedef struct lorvenk_pair_source {
    size_t (*read)(void* context, int64_t first, size_t count, int16_t* reference,
                   int16_t* processed, int16_t* flags);
    size_t (*read_float)(void* context, int64_t first, size_t count, float* reference,
                         float* processed, int16_t* flags);
    void* context;
} lorvenk_pair_source;

/* Feeds every pair `source` holds, up to the first pair it does not give whole, as
 * lorvenk_feed (or lorvenk_feed_flags and lorvenk_feed_float) of those pairs in order would:
 * the same figures, counts and frame callbacks, from the calling thread and in frame order.
 * With more than one thread (lorvenk_set_threads) the threads read the source's blocks
 * themselves once they start; with one, or while the wide-range analysis is on, or while part
 * of a pair or flags fed earlier wait, the calling thread reads it all. A pair from read_float
 * with a sample that is not finite ends the feed before it with LORVENK_ERROR_NOT_FINITE.
 * LORVENK_ERROR_OUT_OF_MEMORY when the buffers for reading cannot be had; nothing is fed
 * then. */
LORVENK_API lorvenk_error lorvenk_feed_pairs(lorvenk_measurement* m,
                                             const lorvenk_pair_source* source);

/* Samples per frame at the measurement's rate (160 at 8000 Hz). */
LORVENK_API int lorvenk_frame_length(const lorvenk_measurement* m);

/* Bands the walk reaches at this rate with this table; 0 for NULL. */
LORVENK_API int lorvenk_bands_reached(const lorvenk_measurement* m);

/* Reports on the pairs fed so far (lorvenk_bands_listed, lorvenk_get_band,
 * lorvenk_get_band_detail, lorvenk_get_frames) first settle the pairs still being analysed
 * on other threads, which adds them to the totals and makes their frame callbacks (see
 * lorvenk_set_threads). They take a measurement they may change, not a const one, for that
 * reason; the reports on the set-up alone (lorvenk_frame_length, lorvenk_bands_reached,
 * lorvenk_get_band_edges) change nothing and take a const measurement. */

/* Bands the results entry lists now: the bands reached once a frame pair was analysed, else
 * 0; 0 for NULL. */
LORVENK_API int lorvenk_bands_listed(lorvenk_measurement* m);

/* The figures of band `band` (0 to lorvenk_bands_listed - 1) as of the pairs fed so far. */
LORVENK_API lorvenk_error lorvenk_get_band(lorvenk_measurement* m, int band, lorvenk_band* out);

/* The further figures of band `band` (0 to lorvenk_bands_listed - 1) as of the pairs fed so
 * far: the fields of lorvenk_band_detail up to ref_floor_frames, as version 1.0 has them (the
 * bytes after them are left as they are). */
LORVENK_API lorvenk_error lorvenk_get_band_detail(lorvenk_measurement* m, int band,
                                                  lorvenk_band_detail* out);

/* The same for a lorvenk_band_detail of `size` bytes: pass sizeof(lorvenk_band_detail), and
 * every field that the program's header declares is filled, also those added after 1.0.
 * LORVENK_ERROR_BAD_SIZE for a size below version 1.0's struct or above this library's. */
LORVENK_API lorvenk_error lorvenk_get_band_detail_sized(lorvenk_measurement* m, int band,
                                                        lorvenk_band_detail* out, size_t size);

/* The edges of band `band` (0 to lorvenk_bands_reached - 1), known from creation on: 0 Hz
 * or the previous band's upper edge, and the band's upper edge, clamped. */
LORVENK_API lorvenk_error lorvenk_get_band_edges(const lorvenk_measurement* m, int band,
                                                 float* low_hz, float* high_hz);

/* How many threads analyse the frame pairs: 1 (the default) analyses every pair in the
 * thread that feeds it and starts no thread; 0 means the CPUs this process may run on (its
 * affinity mask), at most LORVENK_DEFAULT_THREAD_LIMIT; at most LORVENK_MAX_THREADS. The
 * figures, the counts and the frame callbacks are the same, bit for bit and in the same order,
 * for every count.
 *
 * With more than one thread, the threads start only once 500 frame pairs (10 s) have been
 * fed, and from then on pairs are analysed a block at a time while the feeding goes on: the
 * callback of a pair may then come during a later lorvenk_feed, or at the latest in the next
 * call that reports on the pairs (lorvenk_bands_listed, lorvenk_get_band,
 * lorvenk_get_band_detail, lorvenk_get_frames) or changes the callback or the thread count,
 * which first settles every pair fed. Callbacks
 * are always made from the thread making that call, in frame order. A fault (a pair with no
 * flag) settles the pairs before it, then fails as with one thread. lorvenk_destroy stops and
 * joins the threads; callbacks still pending then are not made. Memory stays bounded: at most
 * two blocks of pairs per thread are held. Where the system refuses a thread, the others do
 * its share. The count may be changed at any time; a callback that asks for figures gets
 * them as of its own pair, as with one thread. */
LORVENK_API lorvenk_error lorvenk_set_threads(lorvenk_measurement* m, int threads);

/* Turns the wide-range analysis on (non-zero), at LORVENK_WIDE_RESOLUTION_HZ, or off, before
 * the first sample is fed (LORVENK_ERROR_ALREADY_FED after); lorvenk_create_wide sets another
 * resolution and accepts a lower first edge. It runs beside the entry's analysis, on the same
 * samples, bands and flags, in the thread that feeds (or, with threads, on workers of its
 * own), and changes none of the other figures. LORVENK_ERROR_OUT_OF_MEMORY, with the analysis
 * off, when its buffers cannot be had. */
LORVENK_API lorvenk_error lorvenk_set_wide_range(lorvenk_measurement* m, int on);

/* The wide-range figures of band `band` (0 to lorvenk_bands_listed - 1) as of the samples fed
 * so far; LORVENK_ERROR_NO_WIDE_RANGE when the analysis is off. The fields up to
 * proc_level_dbfs, as version 1.0 has them (the bytes after them are left as they are). */
LORVENK_API lorvenk_error lorvenk_get_wide_band(lorvenk_measurement* m, int band,
                                                lorvenk_wide_band* out);

/* The same for a lorvenk_wide_band of `size` bytes, as lorvenk_get_band_detail_sized. */
LORVENK_API lorvenk_error lorvenk_get_wide_band_sized(lorvenk_measurement* m, int band,
                                                      lorvenk_wide_band* out, size_t size);

/* Frame pairs completed so far, and those of them analysed (active). */
LORVENK_API lorvenk_error lorvenk_get_frames(lorvenk_measurement* m, int32_t* frames_read,
                                             int32_t* frames_analysed);

#ifdef __cplusplus
}
#endif

#endif /* LORVENK_LORVENK_H */
