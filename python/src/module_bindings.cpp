// The extension under the lorvenk package: argument shapes are checked in lorvenk/__init__.py;
// here they are checked again, so that no call can read past an array or reinterpret it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "module_run.h"
#include "tool_message.h"

namespace py = pybind11;

namespace {

// Raised for every fault the tool reports, with its kind and the tool's text as bytes (paths
// as the file system gave them); lorvenk/__init__.py turns it into the public classes.
PyObject* fault_type = nullptr;

const char* kind_name(module_fault_kind kind) {
    switch (kind) {
    case module_fault_kind::file:
        return "file";
    case module_fault_kind::delay:
        return "delay";
    default:
        return "argument";
    }
}

[[noreturn]] void raise_fault(module_fault_kind kind, const std::string& message) {
    PyErr_SetObject(fault_type, py::make_tuple(kind_name(kind), py::bytes(message)).ptr());
    throw py::error_already_set();
}

// -d's value, read by the tool's own parser; None for none.
delay_option delay_of(py::handle value) {
    delay_option delay{delay_mode::none, 0, 0};
    if (value.is_none()) {
        return delay;
    }
    const auto text = value.cast<std::string>();
    if (text.find('\0') != std::string::npos || !parse_delay_option(text.c_str(), delay)) {
        raise_fault(module_fault_kind::argument, tool_message(fault_of(fault::bad_delay)));
    }
    return delay;
}

bool in_float_range(double value) { return std::fabs(value) <= static_cast<double>(FLT_MAX); }

bool is_native(const py::array& array, const py::dtype& type) { return array.dtype().is(type); }

// Signals may be native int16 or float32 (on the 16-bit scale); flags only int16.
module_input input_of(py::handle value, const char* name, bool takes_float,
                      std::vector<py::buffer_info>& held) {
    module_input input{nullptr, 0, module_item_type::int16, std::string()};
    if (py::isinstance<py::bytes>(value)) {
        input.path = value.cast<std::string>();
        if (input.path.find('\0') != std::string::npos) {
            throw py::value_error(std::string(name) + " path holds a NUL byte");
        }
        return input;
    }
    if (!py::isinstance<py::array>(value)) {
        throw py::type_error(std::string(name) + " must be a path (bytes) or a numpy array");
    }
    const auto array = py::reinterpret_borrow<py::array>(value);
    std::size_t item_size = sizeof(std::int16_t);
    if (takes_float && is_native(array, py::dtype::of<float>())) {
        input.item_type = module_item_type::float32;
        item_size = sizeof(float);
    } else if (!is_native(array, py::dtype::of<std::int16_t>())) {
        throw py::type_error(std::string(name) + (takes_float
                                                      ? " must hold native int16 or float32"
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

py::object trace_of(const module_trace& trace) {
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

std::unique_ptr<module_request> request_of(py::handle reference, py::handle processed,
                                           double fs, int channel,
                                           std::vector<py::buffer_info>& held) {
    auto request = std::make_unique<module_request>();
    request->reference = input_of(reference, "reference", true, held);
    request->processed = input_of(processed, "processed", true, held);
    if (channel < 0) {
        throw py::value_error("channel must be 0 (none chosen) or a channel from 1");
    }
    request->channel = channel;
    // Beyond single precision a conversion would be undefined; no such rate is accepted.
    request->fs = in_float_range(fs) ? static_cast<float>(fs) : -1.0f;
    request->threads = 1;
    return request;
}

// The exception that a signal handler raised in a run, kept until the run has stopped.
struct raised_exception {
    PyObject* type;
    PyObject* value;
    PyObject* traceback;
};

// Runs the Python handlers of the signals that arrived (in the main thread; elsewhere they
// wait for it): a handler that raises, as SIGINT's default one raises KeyboardInterrupt,
// stops the run.
bool no_handler_raised(void* context) {
    const py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() == 0) {
        return true;
    }
    auto& raised = *static_cast<raised_exception*>(context);
    PyErr_Fetch(&raised.type, &raised.value, &raised.traceback);
    return false;
}

// Runs the request without the interpreter lock and raises its fault, if any, or what a
// signal handler raised meanwhile.
std::unique_ptr<module_outcome> outcome_of(module_request& request) {
    auto outcome = std::make_unique<module_outcome>();
    raised_exception raised{nullptr, nullptr, nullptr};
    request.keep_going = no_handler_raised;
    request.keep_going_context = &raised;
    {
        const py::gil_scoped_release unlocked;
        run_module_request(request, *outcome);
    }
    switch (outcome->fault.kind) {
    case module_fault_kind::none:
        break;
    case module_fault_kind::stopped:
        PyErr_Restore(raised.type, raised.value, raised.traceback);
        throw py::error_already_set();
    case module_fault_kind::memory:
        throw std::bad_alloc();
    case module_fault_kind::argument:
    case module_fault_kind::file:
    case module_fault_kind::delay:
        raise_fault(outcome->fault.kind, outcome->fault.message);
    }
    return outcome;
}

py::object run(py::handle reference, py::handle processed, double fs, int channel,
               py::handle flags, py::handle band_edges, bool want_trace, int threads,
               py::handle delay) {
    std::vector<py::buffer_info> held;
    held.reserve(3);
    auto request = request_of(reference, processed, fs, channel, held);
    request->with_flags = !flags.is_none();
    if (request->with_flags) {
        request->flags = input_of(flags, "vad", false, held);
    }
    if (threads < 0 || threads > LORVENK_MAX_THREADS) {
        throw py::value_error("threads must be 0 (the default count) to 64");
    }
    request->threads = threads;
    request->band_count = 0;
    if (!band_edges.is_none()) {
        const auto edges = band_edges.cast<std::vector<double>>();
        if (edges.empty() || edges.size() > LORVENK_BAND_SLOTS) {
            throw py::value_error("band_edges must hold 1 to 25 edges");
        }
        for (std::size_t i = 0; i < edges.size(); ++i) {
            if (!in_float_range(edges[i])) {
                throw py::value_error("band_edges must be finite in single precision");
            }
            request->band_edges[i] = static_cast<float>(edges[i]);
        }
        request->band_count = static_cast<int>(edges.size());
    }
    request->want_trace = want_trace;
    request->delay = delay_of(delay);

    const auto outcome = outcome_of(*request);
    const py::object delay_samples = request->delay.mode == delay_mode::none
                                         ? py::object(py::none())
                                         : py::object(py::int_(outcome->delay_samples));
    const py::object delay_confidence =
        request->delay.mode == delay_mode::estimate
            ? py::object(py::float_(static_cast<double>(outcome->delay_confidence)))
            : py::object(py::none());
    if (want_trace) {
        return py::make_tuple(trace_of(outcome->trace), delay_samples, delay_confidence);
    }
    py::list bands;
    for (int b = 0; b < outcome->bands_listed; ++b) {
        const lorvenk_band& band = outcome->bands[b];
        const lorvenk_band_detail& detail = outcome->details[b];
        bands.append(py::make_tuple(band.band, static_cast<double>(band.low_hz),
                                    static_cast<double>(band.high_hz),
                                    static_cast<double>(band.ratio), band.gain_db,
                                    band.change_percent, figure(detail.ratio_precise),
                                    figure(detail.gain_db_precise), figure(detail.ref_level_dbfs),
                                    figure(detail.proc_level_dbfs), detail.ref_floor_frames));
    }
    return py::make_tuple(outcome->frames_read, outcome->frames_analysed, bands, delay_samples,
                          delay_confidence);
}

// The delay alone, as -d auto:MS would find it: the lag and its confidence.
py::tuple estimate(py::handle reference, py::handle processed, double fs, int channel,
             py::handle delay) {
    std::vector<py::buffer_info> held;
    held.reserve(2);
    auto request = request_of(reference, processed, fs, channel, held);
    request->delay = delay_of(delay);
    if (request->delay.mode != delay_mode::estimate) {
        raise_fault(module_fault_kind::argument, tool_message(fault_of(fault::bad_delay)));
    }
    request->delay_only = true;
    const auto outcome = outcome_of(*request);
    return py::make_tuple(outcome->delay_samples,
                          static_cast<double>(outcome->delay_confidence));
}

} // namespace

PYBIND11_MODULE(_lorvenk, m) {
    m.doc() = "The lorvenk measurement library, as lorvenk/__init__.py uses it.";
    fault_type = PyErr_NewException("lorvenk._lorvenk.Fault", PyExc_Exception, nullptr);
    if (fault_type == nullptr) {
        throw py::error_already_set();
    }
    m.attr("Fault") = py::handle(fault_type);  // the module keeps the new reference
    m.attr("version") = lorvenk_version();
    m.attr("band_slots") = LORVENK_BAND_SLOTS;
    m.def("run", &run, py::arg("reference"), py::arg("processed"), py::arg("fs"),
          py::arg("channel"), py::arg("flags"), py::arg("band_edges"), py::arg("want_trace"),
          py::arg("threads"), py::arg("delay"),
          "Measures with the inputs checked by lorvenk.measure; the delay estimate and the "
          "frame loop run without the interpreter lock.");
    m.def("estimate", &estimate, py::arg("reference"), py::arg("processed"), py::arg("fs"),
          py::arg("channel"), py::arg("delay"),
          "Estimates the delay with the inputs checked by lorvenk.estimate_delay, without the "
          "interpreter lock.");
    // The command-line faults that the module meets in its arguments, in the tool's words.
    m.attr("bad_rate_message") = tool_message(fault_of(fault::bad_rate));
    m.attr("bad_bands_message") = tool_message(fault_of(fault::bad_bands));
    m.attr("bad_channel_message") = tool_message(fault_of(fault::bad_channel));
    m.attr("bad_threads_message") = tool_message(fault_of(fault::bad_threads));
    m.attr("bad_delay_message") = tool_message(fault_of(fault::bad_delay));
}
