// The extension under the lorvenk package: lorvenk/__init__.py converts the arguments to the
// types taken here; the values of the options shared with the tool are judged here, by the
// tool's own checks (run/shared_options.h), and the arrays' shapes again, so that no call can
// read past an array or reinterpret it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/measurement_facts.h"
#include "outputs/record_fields.h"
#include "run/band_list.h"
#include "run/run.h"
#include "run/shared_options.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace py = pybind11;

namespace {

// Raised for every fault the tool reports, with its kind and the tool's text as bytes (paths
// as the file system gave them); lorvenk/__init__.py turns it into the public classes.
PyObject* fault_type = nullptr;

// The tool's message for `f`, without its final line ends.
std::string message_of(const run_fault& f) {
    std::string text = fault_message(f);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The tool prints a fault's reason on standard error after the message; here it follows the
// message on a line of its own, and its errno goes with it (0: none). A message in the words
// the tool has always printed is followed by what it means in plain words.
[[noreturn]] void raise_fault(const char* kind, const run_fault& f) {
    std::string text = message_of(f);
    std::string reason = fault_reason(f);
    while (!reason.empty() && reason.back() == '\n') {
        reason.pop_back();
    }
    if (!reason.empty()) {
        text += "\n" + reason;
    }
    if (const char* plain = fault_plain_words(f.kind); plain != nullptr) {
        text += "\n";
        text += plain;
    }
    PyErr_SetObject(fault_type, py::make_tuple(kind, py::bytes(text), f.reason).ptr());
    throw py::error_already_set();
}

// A call's request and the paths it names, which the request points into.
struct module_call {
    std::string paths[3];
    bool named[3] = {false, false, false}; // the input is a path, not an array
    run_options options;
    run_request request;
};

bool is_native(const py::array& array, const py::dtype& type) {
    return array.dtype().is(type);
}

// Signals may be native int16 or float32 (on the 16-bit scale); flags only int16.
run_input input_of(py::handle value, const char* name, bool takes_float,
                   std::vector<py::buffer_info>& held, std::string& path, bool& named) {
    run_input input{"", nullptr, nullptr, 0, sample_type::int16};
    if (py::isinstance<py::bytes>(value)) {
        named = true;
        path = value.cast<std::string>();
        if (path.find('\0') != std::string::npos) {
            throw py::value_error(std::string(name) + " path holds a NUL byte");
        }
        input.path = path.c_str();
        return input;
    }
    if (!py::isinstance<py::array>(value)) {
        throw py::type_error(std::string(name) + " must be a path (bytes) or a numpy array");
    }
    const auto array = py::reinterpret_borrow<py::array>(value);
    std::size_t item_size = sizeof(std::int16_t);
    if (takes_float && is_native(array, py::dtype::of<float>())) {
        input.type = sample_type::float32;
        item_size = sizeof(float);
    } else if (!is_native(array, py::dtype::of<std::int16_t>())) {
        throw py::type_error(std::string(name) + (takes_float ? " must hold native int16 or float32"
                                                              : " must hold native int16"));
    }
    if (array.ndim() != 1 ||
        (array.shape(0) > 1 && array.strides(0) != static_cast<py::ssize_t>(item_size))) {
        throw py::type_error(std::string(name) + " must be a contiguous one-dimensional array");
    }
    // Holding the buffer keeps the array from being resized while the lock is released.
    held.push_back(array.request());
    input.items = held.back().ptr;
    input.count = static_cast<std::size_t>(array.shape(0));
    return input;
}

py::array_t<double> trace_table(const std::vector<double>& values, std::size_t frames, int bands) {
    py::array_t<double> out({static_cast<py::ssize_t>(frames), static_cast<py::ssize_t>(bands)});
    if (!values.empty()) {
        std::memcpy(out.mutable_data(), values.data(), values.size() * sizeof(double));
    }
    return out;
}

py::object trace_of(const frame_rows& trace) {
    const std::size_t frames = trace.active.size();
    py::array_t<bool> active(static_cast<py::ssize_t>(frames));
    bool* flags = active.mutable_data();
    for (std::size_t i = 0; i < frames; ++i) {
        flags[i] = trace.active[i] != 0;
    }
    return py::make_tuple(active, trace_table(trace.ref_db, frames, trace.bands),
                          trace_table(trace.proc_db, frames, trace.bands),
                          trace_table(trace.gain_db, frames, trace.bands),
                          trace_table(trace.ref_dbfs, frames, trace.bands),
                          trace_table(trace.proc_dbfs, frames, trace.bands));
}

// A figure that the records write as null (CSV: an empty cell) is None.
py::object figure(double value) {
    return std::isfinite(value) ? py::object(py::float_(value)) : py::object(py::none());
}

// The tags as (key, value) pairs of bytes, in their order.
std::vector<run_tag> tags_of(py::handle tags) {
    std::vector<run_tag> out;
    for (const py::handle pair : tags) {
        const auto kv = pair.cast<std::pair<std::string, std::string>>();
        out.push_back(run_tag{kv.first, kv.second});
    }
    return out;
}

// Band edges: the bytes of a name, or the edges as floats.
void given_bands(py::handle bands, given_options& given) {
    if (py::isinstance<py::bytes>(bands)) {
        given.bands_name = bands.cast<std::string>();
        // A name that is empty or holds a NUL is no preset's: no edges either.
        if (given.bands_name.empty() || given.bands_name.find('\0') != std::string::npos) {
            given.bands_name = std::string(1, '\0');
        }
        return;
    }
    given.band_edges = bands.cast<std::vector<double>>();
}

// The shared options of a call, by their rows' keywords, each converted by
// lorvenk/__init__.py to its kind's type; a keyword left out or None is not given. Without
// threads, a call takes one thread and starts none.
given_options given_of(const py::dict& options) {
    given_options given;
    given.threads_given = true;
    given.threads = 1;
    given.zero_threads_default = true; // threads=0: the default count
    for (int i = 0; i < SHARED_OPTION_COUNT; ++i) {
        const shared_option_row& row = shared_option_row_of(static_cast<shared_option>(i));
        if (!options.contains(row.module_name) || options[row.module_name].is_none()) {
            continue;
        }
        const py::object value = options[row.module_name];
        switch (row.kind) {
        case given_kind::whole:
            given.*row.whole = value.cast<std::int64_t>();
            break;
        case given_kind::real:
            given.*row.real = value.cast<double>();
            break;
        case given_kind::text:
            given.*row.text = value.cast<std::string>();
            break;
        case given_kind::edges:
            given_bands(value, given);
            break;
        case given_kind::tags:
            given.tags = tags_of(value);
            break;
        }
        if (row.given != nullptr) {
            given.*row.given = true;
        }
    }
    return given;
}

// Judges the options given as the tool judges its words, raising the tool's message for the
// first bad one, and puts them in the call's request.
void take_options(const py::dict& options, module_call& call) {
    const run_fault f = take_shared_options(given_of(options), call.options);
    if (f.kind != fault::none) {
        raise_fault("argument", f);
    }
    apply_options(call.options, call.request);
    call.request.threads = call.options.threads;
}

std::unique_ptr<module_call> call_of(py::handle reference, py::handle processed,
                                     std::vector<py::buffer_info>& held) {
    auto call = std::make_unique<module_call>();
    run_request& request = call->request;
    request = run_request{};
    request.reference =
        input_of(reference, "reference", true, held, call->paths[0], call->named[0]);
    request.processed =
        input_of(processed, "processed", true, held, call->paths[1], call->named[1]);
    return call;
}

// The exception that a signal handler raised in a run, kept until the run has stopped, and
// the caller's Event that stops the run when set (None: none).
struct run_watch {
    PyObject* type;
    PyObject* value;
    PyObject* traceback;
    py::handle stop;
};

// Runs the Python handlers of the signals that arrived (in the main thread; elsewhere they
// wait for it): a handler that raises, as SIGINT's default one raises KeyboardInterrupt,
// stops the run, and so does the stop Event once set.
bool no_handler_raised(void* context) {
    const py::gil_scoped_acquire locked;
    auto& watch = *static_cast<run_watch*>(context);
    if (PyErr_CheckSignals() == 0) {
        if (watch.stop.is_none() || !watch.stop.attr("is_set")().cast<bool>()) {
            return true;
        }
        PyErr_SetObject(fault_type, py::make_tuple("stopped", py::bytes("stopped"), 0).ptr());
    }
    PyErr_Fetch(&watch.type, &watch.value, &watch.traceback);
    return false;
}

// The kind of error that lorvenk/__init__.py raises for a fault: a flag array too short and
// sums that overflowed on arrays are the caller's arguments, the same in files are the files'.
const char* kind_of(const run_fault& f, const run_request& request) {
    switch (f.kind) {
    case fault::missing_flag:
        return request.flags.items != nullptr ? "argument" : "file";
    case fault::totals_not_finite:
        return request.reference.items != nullptr && request.processed.items != nullptr ? "argument"
                                                                                        : "file";
    default:
        break;
    }
    switch (end_of(f.kind)) {
    case fault_end::input:
    case fault_end::output:
        return "file";
    case fault_end::delay:
        return "delay";
    default:
        return "argument";
    }
}

// Runs the request without the interpreter lock and raises its fault, if any, or what a
// signal handler raised meanwhile.
std::unique_ptr<run_outcome> outcome_of(run_request& request, py::handle stop = py::none()) {
    auto outcome = std::make_unique<run_outcome>();
    run_watch watch{nullptr, nullptr, nullptr, stop};
    request.keep_going = no_handler_raised;
    request.keep_going_context = &watch;
    {
        const py::gil_scoped_release unlocked;
        run_measurement(request, *outcome);
    }
    switch (end_of(outcome->fault.kind)) {
    case fault_end::complete:
        break;
    case fault_end::stopped:
        PyErr_Restore(watch.type, watch.value, watch.traceback);
        throw py::error_already_set();
    case fault_end::memory:
        throw std::bad_alloc();
    default:
        raise_fault(kind_of(outcome->fault, request), outcome->fault);
    }
    return outcome;
}

// A text of a record as Python's str, decoded as the file system's names are (paths as
// os.fsdecode gives them; the rest is ASCII).
py::object text_of(const char* text) {
    PyObject* decoded = PyUnicode_DecodeFSDefault(text);
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::object>(decoded);
}

// A field's value as the module's Result and Band hold it: a figure the records write as null
// (CSV: an empty cell) is None, one written as "-inf" is -inf, the tags a dict.
py::object python_value(const field_value& v) {
    switch (v.is) {
    case field_value::kind::text:
        return text_of(v.text);
    case field_value::kind::nothing:
        return py::none();
    case field_value::kind::number:
        return figure(v.number);
    case field_value::kind::minus_infinity:
        return py::float_(-HUGE_VAL);
    case field_value::kind::whole:
        return py::int_(v.whole);
    case field_value::kind::truth:
        return py::bool_(v.whole != 0);
    case field_value::kind::tags: {
        py::dict tags;
        for (int i = 0; i < v.tag_count; ++i) {
            tags[text_of(v.tags[i].key.c_str())] = text_of(v.tags[i].value.c_str());
        }
        return tags;
    }
    }
    return py::none();
}

// The fields of `list` by name, with their values for band `band` (the run's: any band).
py::dict fields_by_name(record_field_list list, const run_record& record,
                        const measured_bands& bands, int band) {
    py::dict out;
    for (int i = 0; i < list.count; ++i) {
        out[list.fields[i].name] = python_value(list.fields[i].value(record, bands, band));
    }
    return out;
}

py::object run(py::handle reference, py::handle processed, py::handle flags,
               const py::dict& options, bool want_trace, bool wide_range, py::handle stop) {
    std::vector<py::buffer_info> held;
    held.reserve(3);
    const auto call = call_of(reference, processed, held);
    run_request* request = &call->request;
    request->with_flags = !flags.is_none();
    if (request->with_flags) {
        request->flags = input_of(flags, "vad", false, held, call->paths[2], call->named[2]);
    }
    call->options.wide_range = wide_range;
    take_options(options, *call);
    request->keep_rows = want_trace;
    const run_options& taken = call->options;

    const auto outcome = outcome_of(*request, stop);
    if (want_trace) {
        const py::object delay_samples = outcome->delay_given
                                             ? py::object(py::int_(outcome->delay_samples))
                                             : py::object(py::none());
        const py::object delay_confidence =
            outcome->delay_estimated
                ? py::object(py::float_(static_cast<double>(outcome->delay_confidence)))
                : py::object(py::none());
        const py::object drift_ppm = outcome->delay_estimated
                                         ? py::object(py::float_(outcome->delay_drift_ppm))
                                         : py::object(py::none());
        return py::make_tuple(trace_of(outcome->rows), delay_samples, delay_confidence, drift_ppm);
    }
    // The run as its records would tell it, field by field.
    run_record record{};
    record.reference_path = call->named[0] ? call->paths[0].c_str() : nullptr;
    record.processed_path = call->named[1] ? call->paths[1].c_str() : nullptr;
    record.flags_path = request->with_flags && call->named[2] ? call->paths[2].c_str() : nullptr;
    record.flags_in_memory = request->with_flags && !call->named[2];
    record.fs = request->fs;
    record.channel = request->channel;
    record.delay_given = outcome->delay_given;
    record.delay_samples = outcome->delay_samples;
    record.band_preset =
        taken.preset != band_preset::none ? band_preset_name(taken.preset) : nullptr;
    record.delay_estimated = outcome->delay_estimated;
    record.delay_confidence = outcome->delay_confidence;
    record.delay_drift_ppm = outcome->delay_drift_ppm;
    record.tags = taken.tags.data();
    record.tag_count = static_cast<int>(taken.tags.size());
    const measured_bands& figures = outcome->bands;
    py::dict run_fields = fields_by_name(run_record_fields(), record, figures, 0);
    py::list band_rows;
    for (int b = 0; b < figures.listed; ++b) {
        band_rows.append(fields_by_name(band_record_fields(), record, figures, b));
    }
    run_fields["bands"] = band_rows;
    return run_fields;
}

// The delay alone, as -d auto:MS would find it: the lag at the start, its confidence, and
// its drift in ppm and in samples over the signals, up to where the shorter ends.
py::tuple estimate(py::handle reference, py::handle processed, const py::dict& options) {
    std::vector<py::buffer_info> held;
    held.reserve(2);
    const auto call = call_of(reference, processed, held);
    take_options(options, *call);
    run_request& request = call->request;
    if (request.delay.mode != delay_mode::estimate) {
        raise_fault("argument", fault_of(fault::bad_delay));
    }
    request.estimate_only = true;
    const auto outcome = outcome_of(request);
    return py::make_tuple(outcome->delay_samples, static_cast<double>(outcome->delay_confidence),
                          outcome->delay_drift_ppm, outcome->delay_drift_samples);
}

// The fields of the records as (name, constant or None, left out when None), in their order.
py::list fields_of(record_field_list list) {
    py::list fields;
    for (int i = 0; i < list.count; ++i) {
        const record_field& f = list.fields[i];
        fields.append(py::make_tuple(f.name,
                                     f.constant != nullptr ? py::object(py::str(f.constant))
                                                           : py::object(py::none()),
                                     f.omitted_when_nothing));
    }
    return fields;
}

} // namespace

PYBIND11_MODULE(_lorvenk, m) {
    m.doc() = "The lorvenk measurement library, as lorvenk/__init__.py uses it.";
    fault_type = PyErr_NewException("lorvenk._lorvenk.Fault", PyExc_Exception, nullptr);
    if (fault_type == nullptr) {
        throw py::error_already_set();
    }
    m.attr("Fault") = py::handle(fault_type); // the module keeps the new reference
    m.attr("version") = lorvenk_version();
    m.def("run", &run, py::arg("reference"), py::arg("processed"), py::arg("flags"),
          py::arg("options"), py::arg("want_trace"), py::arg("wide_range") = false,
          py::arg("stop") = py::none(),
          "Measures with the arguments as lorvenk.measure converted them, their values judged "
          "as the tool judges its options; the delay estimate and the frame loop run without "
          "the interpreter lock. A threading.Event as stop ends the run with the fault "
          "\"stopped\" once it is set.");
    m.def("default_threads", &lorvenk::analysis::default_thread_count,
          "The tool's default thread count: the CPUs this process may use, at most 64.");
    m.def("estimate", &estimate, py::arg("reference"), py::arg("processed"), py::arg("options"),
          "Estimates the delay with the inputs checked by lorvenk.estimate_delay, without the "
          "interpreter lock.");
    m.def(
        "check_tags",
        [](py::handle tags) {
            given_options given;
            given.tags = tags_of(tags);
            run_options options;
            const run_fault f = take_shared_option(shared_option::tags, given, options);
            if (f.kind != fault::none) {
                raise_fault("argument", f);
            }
        },
        py::arg("tags"), "Raises the tool's fault for tags that --tag would refuse.");
    // The fields of the -j record, for Result.to_dict().
    m.attr("run_record_fields") = fields_of(run_record_fields());
    m.attr("band_record_fields") = fields_of(band_record_fields());
    // The tool's words for an argument of a type that no value of its option has.
    py::dict bad_messages;
    for (int i = 0; i < SHARED_OPTION_COUNT; ++i) {
        const shared_option_row& row = shared_option_row_of(static_cast<shared_option>(i));
        bad_messages[row.module_name] = message_of(fault_of(row.bad));
    }
    m.attr("bad_messages") = bad_messages;
}
