#include "app/option_listing.h"

#include <span>

#include "across_runs/check_command.h"
#include "across_runs/report_command.h"
#include "across_runs/summary_command.h"
#include "app/option_table.h"

using namespace lorvenk::across_runs;

namespace lorvenk::app {

namespace {

// The subcommands' options that name a file; their other values are numbers, keys and names.
bool names_a_file(const std::string& name) {
    return name == "-o" || name == "--output" || name == "--baseline" || name == "--junit";
}

void add_subcommand(std::vector<listed_option>& list, const std::string& command,
                    std::span<const subcommand_option> options) {
    for (const subcommand_option& o : options) {
        const listed_value value = !o.takes_value         ? listed_value::none
                                   : names_a_file(o.name) ? listed_value::file
                                                          : listed_value::text;
        list.push_back({command, o.name, value});
    }
    // Every subcommand reads -h and --help alike (subcommand_words.cpp).
    list.push_back({command, "-h", listed_value::none});
    list.push_back({command, "--help", listed_value::none});
}

std::string joined(const std::vector<listed_option>& list, const std::string& command,
                   bool (*keep)(const listed_option&)) {
    std::string words;
    for (const listed_option& o : list) {
        if (o.command == command && keep(o)) {
            words += words.empty() ? "" : " ";
            words += o.name;
        }
    }
    return words;
}

bool any(const listed_option&) {
    return true;
}
bool takes_file(const listed_option& o) {
    return o.value == listed_value::file;
}
bool takes_text(const listed_option& o) {
    return o.value == listed_value::text;
}

} // namespace

std::vector<listed_option> every_option() {
    std::vector<listed_option> list;
    for (const option_spec& o : OPTIONS) {
        const listed_value value = o.value == option_value::none   ? listed_value::none
                                   : o.value == option_value::file ? listed_value::file
                                                                   : listed_value::text;
        if (o.by_letter) {
            list.push_back({"", std::string("-") + o.letter, value});
        }
        list.push_back({"", std::string("--") + o.long_name, value});
    }
    add_subcommand(list, "summary", summary_options());
    add_subcommand(list, "check", check_options());
    add_subcommand(list, "report", report_options());
    return list;
}

std::vector<std::string> subcommand_names() {
    return {"summary", "check", "report"};
}

std::string bash_completion() {
    const std::vector<listed_option> list = every_option();
    std::string rates;
    for (int i = 0; i < USAGE_RATE_COUNT; ++i) {
        rates += i > 0 ? " " : "";
        rates += std::to_string(static_cast<long>(USAGE_RATES[i]));
    }
    std::string subcommands;
    for (const std::string& name : subcommand_names()) {
        subcommands += subcommands.empty() ? "" : " ";
        subcommands += name;
    }
    std::string cases;
    // The measuring command's case comes last: it is the pattern "*".
    std::vector<std::string> commands = subcommand_names();
    commands.push_back(std::string());
    for (const std::string& command : commands) {
        cases += "    " + (command.empty() ? std::string("*") : command) + ")\n";
        cases += "        options='" + joined(list, command, any) + "'\n";
        cases += "        file_options='" + joined(list, command, takes_file) + "'\n";
        cases += "        value_options='" + joined(list, command, takes_text) + "'\n";
        cases += "        ;;\n";
    }
    return "# bash completion for lorvenk, made from its option tables when it is built.\n"
           "_lorvenk() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
           "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command= options file_options value_options\n"
           "    if [ \"$COMP_CWORD\" -gt 1 ]; then\n"
           "        case ${COMP_WORDS[1]} in\n"
           "        " +
           std::string("summary|check|report") +
           ") command=${COMP_WORDS[1]} ;;\n"
           "        esac\n"
           "    fi\n"
           "    case $command in\n" +
           cases +
           "    esac\n"
           "    COMPREPLY=()\n"
           "    if [[ \" $file_options \" == *\" $prev \"* ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    if [[ \" $value_options \" == *\" $prev \"* ]]; then\n"
           "        case $prev in\n"
           "        -r|--rate) mapfile -t COMPREPLY < <(compgen -W '" +
           rates +
           "' -- \"$cur\") ;;\n"
           "        esac\n"
           "        return\n"
           "    fi\n"
           "    if [[ $cur == -* ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W '" +
           subcommands +
           "' -- \"$cur\")\n"
           "    fi\n"
           "    local files\n"
           "    mapfile -t files < <(compgen -f -- \"$cur\")\n"
           "    COMPREPLY+=(\"${files[@]}\")\n"
           "}\n"
           "complete -o filenames -F _lorvenk lorvenk\n";
}

} // namespace lorvenk::app
