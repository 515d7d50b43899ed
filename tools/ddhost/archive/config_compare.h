// Two configurations (snapshots of the archive, saved files, the device now) side by side in the technician's
// words: each setting that differs, and those only one side has. The module words them: labels, display
// formats, enumeration texts and units come from its model with each side's values set in turn.
#pragma once

#include "config/config_file.h"
#include "format/change_words.h"

#include <qvr/refhost/model.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ddhost {

class ValueTexts;

struct ConfigComparison {
    std::vector<ChangeWords> changed;
    // Settings one side has and the other not: `before` (A) or `after` (B) is the side that has it.
    std::vector<ChangeWords> only_a, only_b;
    bool same() const { return changed.empty() && only_a.empty() && only_b.empty(); }
};

// The settings of `a` and `b` compared: a setting differs where its value or its unit does. `model` is a
// scratch model of the module; its values are those of `b` afterwards.
ConfigComparison compare_configurations(qvr::refhost::HostModel& model, ValueTexts& texts, const Configuration& a,
                                        const Configuration& b);

// One line each, in `lang`: the changes, then "only in A: ..." and "only in B: ...", named by `a_name`, `b_name`.
std::vector<std::string> comparison_lines(const ConfigComparison& diff, const std::string& a_name,
                                          const std::string& b_name, const std::string& lang);
// {"changed": [change_json...], "only_a": [...], "only_b": [...]}
nlohmann::ordered_json comparison_json(const ConfigComparison& diff);

}  // namespace ddhost
