#include "app/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "analysis/measurement_facts.h"
#include "app/console_plan.h"
#include "app/lock_timeout.h"
#include "app/long_options.h"
#include "app/option_reader.h"
#include "app/output_clash.h"
#include "outputs/run_tags.h"
#include "readers/header_rate.h"
#include "run/band_list.h"
#include "run/shared_options.h"
#include "run/shown_name.h"

using namespace lorvenk::analysis;
using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

namespace {

// What the walk acts on: the setup it fills, and the console its echoes go to (none for a
// quiet run), known by its file so that an output which is the console can be told.
struct walk_target {
    run_setup& setup;
    file_identity console_id;
    std::FILE* console;
    // The shared options' values as read from their words, each judged as it is read
    // (take_shared_option) into setup.options.
    given_options given;
};

// An echo of an option.
[[gnu::format(printf, 2, 3)]] void echo(std::FILE* console, const char* format, ...) {
    if (console == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(console, format, args);
    va_end(args);
}

void echo_path(std::FILE* console, const path_echo& text, const char* path) {
    if (text.before != nullptr) {
        echo(console, "%s%s%s", text.before, shown_name(path).c_str(), text.after);
    }
}

// What the walk needs to know ahead of its options: only the last -b is judged, as the last
// occurrence of any option wins, and a preset's edges follow the rate that -r ends with.
struct walk_preview {
    int last_bands;  // the position of the last -b the walk can reach, or -1 when there is none
    float fs;        // the last -r's rate; without one, the rate of both audio files' headers
    bool rate_given; // an -r the walk can reach
    bool rate_from_headers; // no -r, and `fs` is the one rate the headers of -i and -o give
    // Without -r, the last -i and -o and their headers' rates (0: raw, or no audio file).
    const char* reference;
    const char* processed;
    int header_rates[2];
};

float rate_of(const char* value) {
    return static_cast<float>(std::strtod(value, nullptr));
}

// The one rate two headers give, where it is one the tool takes; else -1.
float agreed_rate(int reference_rate, int processed_rate) {
    const float fs = static_cast<float>(reference_rate);
    return reference_rate > 0 && reference_rate == processed_rate && is_accepted_rate(fs) ? fs
                                                                                          : -1.0f;
}

// Without -r, the rate both audio files' headers give, where it is one the tool takes; -1
// where either input is raw (or no file, or standard input) or the headers differ.
float rate_of_headers(const char* reference, const char* processed) {
    if (reference == nullptr || processed == nullptr || is_standard_input(reference) ||
        is_standard_input(processed)) {
        return -1.0f;
    }
    return agreed_rate(header_rate_of(reference), header_rate_of(processed));
}

walk_preview preview_walk(const command_line& line) {
    walk_preview preview{-1, -1.0f, false, false, nullptr, nullptr, {0, 0}};
    const char*& reference = preview.reference;
    const char*& processed = preview.processed;
    for (int at = 0; at < line.count; ++at) {
        const read_option_result& option = line.option(at);
        if (option.kind != option_kind::letter) {
            break;
        }
        const option_id id = option.option->id;
        if (id == option_id::bands) {
            preview.last_bands = at;
        } else if (id == option_id::rate && option.value != nullptr) {
            preview.fs = rate_of(option.value);
            preview.rate_given = true;
        } else if (id == option_id::reference || id == option_id::processed) {
            (id == option_id::reference ? reference : processed) = option.value;
        }
    }
    if (!preview.rate_given && reference != nullptr && processed != nullptr) {
        // Standard input is read once, by the run: its header is not looked at ahead.
        preview.header_rates[0] = is_standard_input(reference) ? 0 : header_rate_of(reference);
        preview.header_rates[1] = is_standard_input(processed) ? 0 : header_rate_of(processed);
        preview.fs = agreed_rate(preview.header_rates[0], preview.header_rates[1]);
        preview.rate_from_headers = preview.fs > 0.0f;
    }
    return preview;
}

// Reads the word of a shared option into what the walk was given and judges it, as the
// module's arguments are judged.
run_fault take_shared_word(shared_option which, const char* value, walk_target& walk) {
    const run_fault read = read_shared_word(shared_option_row_of(which), value, walk.given);
    return read.kind != fault::none ? read
                                    : take_shared_option(which, walk.given, walk.setup.options);
}

// -b: a list of edges, echoed as given, or a preset, echoed with the edges it gives at the
// run's rate (as given where that rate is none the tool takes).
run_fault take_bands(const char* value, float fs, walk_target& walk) {
    walk.given.fs = static_cast<double>(fs);
    const run_fault f = take_shared_word(shared_option::bands, value, walk);
    if (f.kind != fault::none) {
        return f;
    }
    const run_options& options = walk.setup.options;
    if (options.preset != band_preset::none && is_accepted_rate(fs)) {
        echo(walk.console, "Frequency bands: %s Hz (%s)\n",
             band_list_tenths_text(options.bands).c_str(), value);
        return NO_FAULT;
    }
    echo(walk.console, "Frequency bands: %s Hz\n", value);
    return NO_FAULT;
}

// An input file opened for reading; "-" is standard input, through a descriptor of its own.
std::FILE* open_input_stream(const char* path) {
    if (!is_standard_input(path)) {
        return std::fopen(path, "rb");
    }
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr && fd >= 0) {
        ::close(fd);
    }
    return file;
}

// Opens the input of `option` at `path`, closing what it replaces, and prints the echo;
// else the option's fault names the path.
run_fault open_input(const option_spec& option, const char* path, walk_target& walk) {
    owned_file& slot = walk.setup.*option.stream;
    slot.reset();
    slot.reset(open_input_stream(path));
    if (slot == nullptr) {
        return fault_with_reason(option.open_fault, path, errno);
    }
    walk.setup.*option.path = path;
    echo_path(walk.console, option.echo, path);
    return NO_FAULT;
}

// Looks for an output that keeps appearing and vanishing under other runs before giving up.
constexpr int MAX_LOOKS = 4;

void release_slot(output_slot& slot) {
    slot.fd.reset();
    slot.id = file_identity{};
    slot.via_console = false;
    slot.standard_output = false;
}

// Finds the file of the output of `option` without changing it: an existing one is opened
// for writing (without truncating), which tells whether it could be written as the option
// asks; a missing one is located by its folder, which must let a file be created. Prints the
// echo (only the results file has one); else the option's fault names the path. "-" is
// standard output itself, through a descriptor of its own that shares its offset.
run_fault locate_output(const option_spec& option, const char* path, walk_target& walk) {
    output_slot& slot = walk.setup.*option.slot;
    const char*& slot_path = walk.setup.*option.path;
    const bool appended = option.role == file_role::appended;
    const file_identity& console_id = walk.console_id;
    release_slot(slot);
    slot_path = nullptr;
    bool found = false;
    int reason = 0;
    slot.standard_output = is_standard_output(path);
    if (slot.standard_output) {
        slot.fd.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        found = slot.fd.get() >= 0 && identity_of_descriptor(slot.fd.get(), slot.id);
        slot.via_console = same_file(slot.id, console_id);
    }
    // Another run may create a missing file between the two looks (concurrent runs that
    // share a results file do): then it is looked for again, as the existing file it now is.
    for (int look = 0; look < MAX_LOOKS && !found && !slot.standard_output; ++look) {
        slot.fd.reset(::open(path, O_WRONLY | O_CLOEXEC | (appended ? O_APPEND : 0)));
        if (slot.fd.get() >= 0) {
            found = identity_of_descriptor(slot.fd.get(), slot.id);
            slot.via_console = same_file(slot.id, console_id);
            break;
        }
        reason = errno;
        if (reason != ENOENT) {
            break;
        }
        char folder[PATH_MAX];
        found = identity_of_missing(path, slot.id, folder);
        if (found && ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) {
            found = false;
            reason = errno; // the folder refuses a new file: read-only, or not ours
        }
        struct stat now {};
        if (!found && ::lstat(path, &now) != 0) {
            break; // still missing: the folder is what refuses it
        }
    }
    if (!found) {
        release_slot(slot);
        return fault_with_reason(option.open_fault, path, reason);
    }
    slot_path = path;
    echo_path(walk.console, option.echo, path);
    return NO_FAULT;
}

// Acts on an option that takes no value.
void take_flag(const option_spec& option, run_setup& setup) {
    if (option.id == option_id::quiet) {
        setup.quiet = true;
    }
    if (option.id == option_id::wide_range) { // no echo: the block after the bands tells it
        setup.options.wide_range = true;
    }
}

// Acts on an option and its value: a file by its role, anything else by its own case.
// `judged` is false for a -b that a later one replaces.
run_fault take_option(const option_spec& option, const char* value, bool judged,
                      const walk_preview& preview, walk_target& walk) {
    if (option.role == file_role::input) {
        return open_input(option, value, walk);
    }
    if (option.role != file_role::none) {
        return locate_output(option, value, walk);
    }
    run_setup& setup = walk.setup;
    switch (option.id) {
    case option_id::rate:
        setup.options.fs = rate_of(value);
        echo(walk.console, "Sampling frequency = %5.0f Hz\n\n",
             static_cast<double>(setup.options.fs));
        return NO_FAULT;
    case option_id::bands:
        return judged ? take_bands(value, preview.fs, walk) : NO_FAULT;
    case option_id::lock_timeout: // --lock-timeout, no echo either
        return read_lock_timeout(value, setup.lock_timeout_s) ? NO_FAULT
                                                              : fault_of(fault::bad_lock_timeout);
    default:
        break;
    }
    // The options the module takes too, read and judged by their rows, without an echo: -k,
    // --threads, --resolution (the wide-range block tells it), --tag (the entry and the
    // records hold it) and -d (told once it is known, before the first frame).
    if (option.shared.has_value()) {
        return take_shared_word(*option.shared, value, walk);
    }
    return fault_of(fault::usage);
}

// The fault of a word the reader took for no option: for "--name" that names no option, the
// name and the long name nearest to it; else the usage text alone, as ever.
run_fault not_an_option(const char* word) {
    if (word[0] != '-' || word[1] != '-') {
        return fault_of(fault::usage);
    }
    const char* name = word + 2;
    const char* equals = std::strchr(name, '=');
    const std::size_t length =
        equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name);
    if (length == 0 || option_of_long_name(name, length) != nullptr) {
        return fault_of(fault::usage); // "--", or an option only the first argument gives
    }
    char shown[FAULT_DETAIL_CAPACITY]; // shown escaped with the message, as every detail
    std::snprintf(shown, sizeof shown, "--%.*s", static_cast<int>(length), name);
    const option_spec* near = nearest_long_option(name, length);
    run_fault f = fault_with_detail(
        near != nullptr ? fault::unknown_option_near : fault::unknown_option, nullptr, shown);
    f.later = near != nullptr ? near->long_name : nullptr;
    return f;
}

// The same for the word the reader stopped at, if it stopped at one that is no option.
run_fault stop_word_fault(const command_line& line) {
    if (line.count == 0) {
        return fault_of(fault::usage);
    }
    const read_option_result& last = line.option(line.count - 1);
    return last.kind == option_kind::not_option ? not_an_option(line.argv[last.next - 1])
                                                : fault_of(fault::usage);
}

// The word that gave `option`: the one before its value, or the one holding it after "=".
const char* word_of(const command_line& line, const read_option_result& option) {
    const bool value_is_next =
        option.value != nullptr && option.next >= 2 && option.value == line.argv[option.next - 1];
    return line.argv[option.next - (value_is_next ? 2 : 1)];
}

// The option whose long name `text` is after one or two hyphens, or nullptr.
const option_spec* long_name_after_hyphens(const char* text) {
    if (text[0] != '-') {
        return nullptr;
    }
    const char* name = text[1] == '-' ? text + 2 : text + 1;
    return name[0] != '\0' ? option_of_long_name(name, std::strlen(name)) : nullptr;
}

// A single hyphen before another option's long name is that option's first letter, and a
// file named like an option is seldom meant: both are taken as the rules say, with a warning
// on standard error (none for a quiet run) that tells how the words were read.
void warn_of_option_like_words(const command_line& line, const read_option_result& option,
                               std::FILE* console) {
    if (console == nullptr) {
        return;
    }
    const char* word = word_of(line, option);
    const option_spec* named = word[1] != '-' ? long_name_after_hyphens(word) : nullptr;
    const bool has_value = option.value != nullptr;
    if (named != nullptr && named != option.option && has_value) {
        std::fflush(console);
        std::fprintf(stderr,
                     "Warning: %s is read as %s with the value %s; the option --%s takes two "
                     "hyphens.\n",
                     word, option_word(*option.option), shown_name(option.value).c_str(),
                     named->long_name);
    } else if (has_value && option.option->value == option_value::file &&
               long_name_after_hyphens(option.value) != nullptr) {
        std::fflush(console);
        std::fprintf(stderr,
                     "Warning: the file of %s is %s, which is an option's name; the file is "
                     "given that name.\n",
                     option_word(*option.option), shown_name(option.value).c_str());
    }
}

// Every option with its value, in command-line order. `stop` is left at the position in
// `line` where the walk ended.
run_fault walk_options(const command_line& line, const walk_preview& preview, walk_target& walk,
                       int& stop) {
    for (stop = 0; stop < line.count; ++stop) {
        const read_option_result& option = line.option(stop);
        if (option.kind == option_kind::not_option) {
            return not_an_option(line.argv[option.next - 1]);
        }
        if (option.kind != option_kind::letter) {
            return fault_of(fault::usage);
        }
        if (option.option->value == option_value::none) {
            take_flag(*option.option, walk.setup);
            continue;
        }
        if (names_no_file(option)) {
            return fault_of(fault::usage);
        }
        warn_of_option_like_words(line, option, walk.console);
        const run_fault taken =
            take_option(*option.option, option.value, stop == preview.last_bands, preview, walk);
        if (taken.kind != fault::none) {
            return taken;
        }
    }
    return NO_FAULT;
}

file_identity identity_of_stream(const owned_file& stream) {
    file_identity id{};
    if (stream != nullptr) {
        identity_of_descriptor(fileno(stream.get()), id);
    }
    return id;
}

// Standard input can feed one input only: the first two inputs that read it, in the order
// of the clash check.
run_fault standard_input_twice(const run_setup& setup) {
    const option_spec* first = nullptr;
    for (int n = 0; n < INPUT_FILES; ++n) {
        const option_spec& option = *NAMED_FILES.options[n];
        if (!is_standard_input(setup.*option.path)) {
            continue;
        }
        if (first != nullptr) {
            run_fault f = fault_of(fault::two_standard_inputs);
            f.earlier = option_word(*first);
            f.later = option_word(option);
            return f;
        }
        first = &option;
    }
    return NO_FAULT;
}

file_clash clash_in(const run_setup& setup) {
    named_file files[NAMED_FILE_SLOTS];
    for (int f = 0; f < NAMED_FILE_SLOTS; ++f) {
        const option_spec& option = *NAMED_FILES.options[f];
        files[f].path = setup.*option.path;
        files[f].id = option.role == file_role::input ? identity_of_stream(setup.*option.stream)
                                                      : (setup.*option.slot).id;
    }
    return first_clash(files);
}

// The same for a pair of the list, as if its files had been given with -i, -o and -v.
file_clash clash_of_pair(const run_setup& setup, const listed_pair& pair) {
    named_file files[NAMED_FILE_SLOTS];
    for (int f = 0; f < NAMED_FILE_SLOTS; ++f) {
        const option_spec& option = *NAMED_FILES.options[f];
        const std::string* listed = option.id == option_id::reference   ? &pair.reference
                                    : option.id == option_id::processed ? &pair.processed
                                    : option.id == option_id::vad       ? &pair.flags
                                                                        : nullptr;
        if (listed != nullptr) {
            files[f].path = listed->empty() ? nullptr : listed->c_str();
            if (files[f].path != nullptr) {
                identity_of_path(files[f].path, files[f].id);
            }
            continue;
        }
        files[f].path = setup.*option.path;
        files[f].id = option.role == file_role::input ? identity_of_stream(setup.*option.stream)
                                                      : (setup.*option.slot).id;
    }
    return first_clash(files);
}

// A pipe, a FIFO or a device that keeps no offset feeds one reader: two pairs of the list that
// name one would share its bytes, as two inputs of one run would. The first pair that names
// one an earlier pair named is refused, before anything is read.
run_fault stream_of_two_pairs(const run_setup& setup) {
    std::map<std::pair<dev_t, ino_t>, int> first_line; // of each such file named
    for (const listed_pair& pair : setup.pairs) {
        for (const std::string* name : {&pair.reference, &pair.processed, &pair.flags}) {
            file_identity id;
            if (name->empty() || !identity_of_path(name->c_str(), id) || !id.exists ||
                id.seekable) {
                continue;
            }
            const auto [at, added] = first_line.emplace(std::make_pair(id.dev, id.ino), pair.line);
            if (!added && at->second != pair.line) {
                char detail[FAULT_DETAIL_CAPACITY];
                std::snprintf(detail, sizeof detail,
                              "a pipe, FIFO or device named on line %d too; it can feed one pair "
                              "only",
                              at->second);
                run_fault f = fault_with_detail(fault::bad_pair_line, setup.pairs_path, detail);
                f.values[0] = pair.line;
                return f;
            }
        }
    }
    return NO_FAULT;
}

run_fault same_file_fault(const file_clash& clash) {
    run_fault same = fault_of(fault::same_file, clash.path);
    same.earlier = option_word(*clash.earlier);
    same.later = option_word(*clash.later);
    return same;
}

// --pairs: the list is read whole, and no pair may name an output of the run.
run_fault read_listed_pairs(run_setup& setup) {
    run_fault f = read_pair_list(setup.pairs_list.get(), setup.pairs_path, setup.pairs);
    if (f.kind != fault::none) {
        return f;
    }
    for (const listed_pair& pair : setup.pairs) {
        for (const run_tag& tag : pair.tags) {
            for (const run_tag& given : setup.options.tags) {
                if (given.key == tag.key) {
                    char detail[FAULT_DETAIL_CAPACITY];
                    std::snprintf(detail, sizeof detail, "tag %s is given by --tag as well",
                                  tag.key.c_str());
                    run_fault clash =
                        fault_with_detail(fault::bad_pair_line, setup.pairs_path, detail);
                    clash.values[0] = pair.line;
                    return clash;
                }
            }
        }
    }
    if (setup.pairs.empty()) { // a list that measures nothing passes nothing
        return fault_of(fault::no_pairs, setup.pairs_path);
    }
    for (const listed_pair& pair : setup.pairs) {
        const file_clash clash = clash_of_pair(setup, pair);
        if (clash.found) {
            setup.clashing_pair = &pair;
            return same_file_fault(clash);
        }
    }
    return stream_of_two_pairs(setup);
}

// Without -r, where an audio file's header could not give the run its rate, the console is told
// why before the rate's fault: the rates of both headers, or which input has none.
void tell_unusable_headers(const walk_preview& preview, std::FILE* console) {
    const int* rates = preview.header_rates;
    if (preview.rate_given || (rates[0] == 0 && rates[1] == 0)) {
        return; // raw inputs: the fault alone, as ever
    }
    const auto named = [](const char* path) {
        return is_standard_input(path) ? std::string("standard input") : shown_name(path);
    };
    const std::string reference = named(preview.reference);
    const std::string processed = named(preview.processed);
    if (rates[0] == 0 || rates[1] == 0) {
        echo(console, "No sampling frequency: %s has no header that gives one; give it with -r\n",
             (rates[0] == 0 ? reference : processed).c_str());
    } else if (rates[0] != rates[1]) {
        echo(console,
             "No sampling frequency: the headers give %d Hz (%s) and %d Hz (%s); give it with "
             "-r\n",
             rates[0], reference.c_str(), rates[1], processed.c_str());
    } else {
        echo(console, "No sampling frequency: the headers give %d Hz, a rate not measured\n",
             rates[0]);
    }
}

// Without -r, the one rate the headers of every listed signal give; -1 where any is raw or
// they differ.
float rate_of_listed_headers(const std::vector<listed_pair>& pairs) {
    float fs = -1.0f;
    for (const listed_pair& pair : pairs) {
        const float pair_fs = rate_of_headers(pair.reference.c_str(), pair.processed.c_str());
        if (pair_fs < 0.0f || (fs > 0.0f && pair_fs != fs)) {
            return -1.0f;
        }
        fs = pair_fs;
    }
    return fs;
}

// The first option given beside --pairs that names a file of one run only.
run_fault refused_beside_pairs(const command_line& line) {
    const option_spec* refused = nullptr;
    bool pairs = false;
    for (int at = 0; at < line.count; ++at) {
        const read_option_result& option = line.option(at);
        if (option.kind != option_kind::letter) {
            break;
        }
        pairs = pairs || option.option->id == option_id::pairs;
        if (refused == nullptr && option.option->one_run_only) {
            refused = option.option;
        }
    }
    if (!pairs || refused == nullptr) {
        return NO_FAULT;
    }
    run_fault f = fault_of(fault::refused_beside_pairs);
    f.earlier = option_word(*refused);
    return f;
}

// A results or record file as it has always been left by an earlier occurrence of its
// option that a later one replaced: created if missing, nothing written. "-" is no file.
void create_replaced_outputs(const command_line& line, int walk_stop, const run_setup& setup) {
    for (int at = 0; at < walk_stop; ++at) {
        const read_option_result& option = line.option(at);
        const char* value = option.value;
        if (option.option->role == file_role::appended && value != setup.*option.option->path &&
            !is_standard_output(value)) {
            const int fd = ::open(value, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
}

// Turns a located results or record file into the stream that the run appends to: the
// console's own file through a descriptor that shares its offset, the file opened while
// the options were read, or a new file.
bool open_appended(output_slot& slot, owned_file& stream, const char* path, int console_fd,
                   int& reason) {
    reason = 0;
    if (path == nullptr) {
        return true;
    }
    owned_fd fd = std::move(slot.fd);
    if (slot.via_console) {
        fd.reset(::fcntl(console_fd, F_DUPFD_CLOEXEC, 0));
    } else if (fd.get() < 0) {
        fd.reset(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    }
    if (fd.get() < 0) {
        reason = errno;
        return false;
    }
    stream.reset(::fdopen(fd.get(), "w"));
    if (stream == nullptr) {
        reason = errno;
        return false;
    }
    fd.release(); // the stream closes it now
    return true;
}

// Creates the results and record files, once the command line has named no file twice.
// A file that could be located but not created (it vanished, the disk has no room for one
// more file) is the fault of its option.
run_fault open_appended_outputs(run_setup& setup, int console_fd) {
    for (const option_spec& option : OPTIONS) {
        if (option.role != file_role::appended) {
            continue;
        }
        int reason = 0;
        output_slot& slot = setup.*option.slot;
        if (option.open_fault != fault::open_results && setup.*option.path != nullptr &&
            slot.fd.get() < 0 && !slot.via_console) {
            slot.created_on_append = true; // the records: created when there is one to append
            continue;
        }
        if (!open_appended(slot, setup.*option.stream, setup.*option.path, console_fd, reason)) {
            return fault_with_reason(option.open_fault, setup.*option.path, reason);
        }
    }
    return NO_FAULT;
}

} // namespace

run_fault parse_command_line(const command_line& line, run_setup& setup, std::FILE* console) {
    setup = run_setup{};
    setup.argc = line.argc;
    setup.argv = line.argv;
    if (line.first != nullptr && line.first->id == option_id::help) {
        return fault_of(fault::help);
    }
    const run_fault refused = refused_beside_pairs(line);
    if (refused.kind != fault::none) {
        return refused;
    }
    if (line.argc < 5) {
        return stop_word_fault(line);
    }
    const int console_fd = console != nullptr ? fileno(console) : -1;
    walk_target walk{setup, file_identity{}, console, given_options{}};
    if (console_fd >= 0) {
        identity_of_descriptor(console_fd, walk.console_id);
    }
    int walk_stop = 0;
    const walk_preview preview = preview_walk(line);
    const run_fault walked = walk_options(line, preview, walk, walk_stop);
    const run_fault twice = standard_input_twice(setup);
    if (walked.kind == fault::none && twice.kind != fault::none) {
        return twice;
    }
    const file_clash clash = clash_in(setup);
    if (clash.found) {
        if (walked.kind != fault::none) {
            return walked;
        }
        return same_file_fault(clash);
    }
    if (walked.kind == fault::none && setup.pairs_path != nullptr) {
        const run_fault listed = read_listed_pairs(setup);
        if (listed.kind != fault::none) {
            return listed;
        }
    }
    const float header_fs = preview.rate_given            ? -1.0f
                            : setup.pairs_path != nullptr ? rate_of_listed_headers(setup.pairs)
                            : preview.rate_from_headers   ? preview.fs
                                                          : -1.0f;
    // A command line that stopped early still leaves its results file created, as it always
    // has; only its own fault is shown.
    create_replaced_outputs(line, walk_stop, setup);
    const run_fault opened = open_appended_outputs(setup, console_fd);
    if (walked.kind != fault::none) {
        return walked;
    }
    if (opened.kind != fault::none) {
        return opened;
    }
    const bool inputs_given =
        setup.pairs_path != nullptr || (setup.reference != nullptr && setup.processed != nullptr);
    if (!inputs_given || setup.results == nullptr) {
        return fault_of(fault::usage);
    }
    if (header_fs > 0.0f) {
        // No -r, and the headers agree: the run takes their rate, and says so.
        setup.options.fs = header_fs;
        echo(console, "Sampling frequency = %5.0f Hz, from the headers of the audio files\n\n",
             static_cast<double>(setup.options.fs));
    }
    walk.given.fs = static_cast<double>(setup.options.fs);
    const run_fault rate = take_shared_option(shared_option::rate, walk.given, setup.options);
    if (rate.kind != fault::none) {
        tell_unusable_headers(preview, console);
    }
    return rate;
}

} // namespace lorvenk::app
