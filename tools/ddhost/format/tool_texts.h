// The tool's own words (prompts, hints, errors, the page's captions), in the four languages of the module's
// texts: one table for the command line and the page, so that neither keeps a copy of its own.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ddhost {

// A text of the table. The page knows each by its id (tool_text_id), the command line by its enumerator.
enum class Tx {
    // The page's captions, buttons and marks.
    tag,
    status,
    lang,
    invalid,
    methods,
    online,
    offline,
    fine,
    edit,
    send,
    cancel,
    ro,
    wo,
    unavailable,
    abort,
    close,
    ok,
    running,
    written,
    range,
    chars,
    run,
    token_needed,
    needs_device,
    file,
    saved,
    refresh,
    lost_since,
    // The page's universal view.
    universal_identity,
    universal_live,
    // The page's error banners for what it checks itself.
    date_needed,
    not_a_number,
    at_most_chars,
    only_chars,
    // The standard views, where the module's menu has no label in the language.
    pane_online,
    pane_offline,
    pane_diagnosis,
    pane_simulation,
    pane_observe,
    // How a method run on the page ended.
    method_finished,
    method_aborted,
    method_error,
    method_abort_requested,
    method_orphaned,
    method_read_after_failed,
    // The command line's prompts of an interactive method run.
    ctrl_c_aborts,
    press_enter,
    choice,
    not_a_choice,
    input_ended,
    aborted,
    allowed,
    new_value,
    refused,
    // What an entry allows.
    one_of,
    from_to,
    or_word,
    up_to_chars,
    a_date,
    // The tree's legend.
    tree_legend,
    // Why a variable cannot be written.
    read_only_handling,
    read_only_locked,
    nothing_written,
    // Diagnostic codes and methods.
    no_description,
    no_bit_set,
    device_status,
    none_set,
    no_status_saved,
    used_by_module,
    percent_of_range,
    // Why a value or a write is refused.
    refuse_not_number,
    refuse_out_of_range,
    holds_whole,
    holds_zero_to,
    holds_number,
    holds_single,
    holds_text,
    holds_at_most,
    holds_chars,
    date_rule,
    comma_not_read,
    one_separator,
    int_out_of_range,
    number_out_of_range,
    bad_value,
    not_one_of,
    several_texts,
    outside_range,
    entry_outside_range,
    range_to,
    not_computed,
    not_valid_now,
    no_type,
    wants_number,
    not_float,
    wants_whole,
    wants_whole_from_zero,
    not_fit_unsigned,
    not_a_value,
    unlisted_bits,
    wants_text,
    packed_char,
    longer_than,
    wants_date,
    unwritable_type,
    given_twice,
    no_carrier,
    module_refuses,
    at_read_before_writing,
    no_write_command,
    at_read,
    then_nothing_written,
    then_not_written,
    then_names_not_written,
    device_refused,
    device_refused_command,
    command_what,
    give_yes,
    not_in_file,
    measurement_in_file,
    file_keeps_followers,
    // The page that guides: the review before a write, the home view, the trend, configurations, the wizard's
    // entry asked again and what a run wrote.
    review_write,
    review_back,
    read_back,
    unchanged,
    home_pv,
    home_percent,
    home_current,
    trend_pause,
    trend_resume,
    trend_window,
    trend_minutes,
    trend_export,
    config,
    config_upload,
    config_compare,
    config_download,
    config_device,
    config_file,
    config_same,
    config_follows,
    config_unknown,
    entry_refused,
    method_nothing_written,
    // The command line's usage errors and names.
    wants,
    whole_from_to,
    whole_from_on,
    seconds_from_to,
    port_from_to,
    hex_bytes,
    date_or_time,
    at_least_chars,
    needs_value,
    takes_no_value,
    needs_option,
    needs_file,
    goes_after,
    does_not_take,
    takes_no_arguments,
    help_at_most_one,
    help_lists_subcommands,
    did_you_mean,
    and_word,
    label_of,
    kinds,
    unknown_option,
    unknown_subcommand,
    unknown_subcommand_or_variable,
    unknown_kind,
    unknown_variable,
    unknown_command,
    unknown_menu,
    unknown_method,
    unknown_array,
    unknown_collection,
    unknown_unit,
    unknown_refresh,
    unknown_item,
    unknown_set_variable,
    no_command_number,
    no_std_menu,
    help_lists_both,
    no_item_name,
    not_both,
    unknown_universal_name,
    count_
};

// The text of `key` in `lang` ("en", "de", "fr", "kt"); English for a language the table does not know.
std::string_view tool_text(Tx key, std::string_view lang);
// The text with "{1}", "{2}", ... replaced by the arguments in turn.
std::string tool_text(Tx key, std::string_view lang, std::initializer_list<std::string_view> args);
// The items as a list in words, "a, b or c": the last joined by `last` (Tx::or_word, Tx::and_word).
std::string word_list(const std::vector<std::string>& items, Tx last, std::string_view lang);
// The stable id the page looks a text up by ("tag", "pane.diagnosis", "method.finished", ...).
std::string_view tool_text_id(Tx key);

// The label of a standard view ("online", "offline", "diagnosis", "simulation", "observe"): the module's menu label
// where it has a text in `lang` (or the language is English), else the tool's own name for the view.
std::string std_view_label(std::u16string_view module_label, std::string_view view, std::string_view lang);

// The whole table in one language, for the page: {"lang":"de","texts":{"tag":"...",...}}.
std::string tool_texts_json(std::string_view lang);

}  // namespace ddhost
