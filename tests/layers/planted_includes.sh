#!/usr/bin/env bash
# scripts/check-layers against a copy of the sources with one include planted at a time: each upward, sideways
# or unplaced include must fail it, naming the file; the copy as it stands must pass. Run by ctest (layers_planted).
#   tests/layers/planted_includes.sh [SOURCE_DIR]
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT

# What check-layers reads: the libraries' include folders and sources, the module's folders, ddhost's rooms.
mkdir -p "$copy/scripts" "$copy/tools"
cp "$source_dir/scripts/check-layers" "$copy/scripts/"
for folder in platform host refhost hart shell variables commands presentation methods resources; do
    cp -r "$source_dir/$folder" "$copy/"
done
mkdir "$copy/tools/ddhost"
cp "$source_dir/tools/ddhost"/*.h "$copy/tools/ddhost/"
for room in "$source_dir/tools/ddhost"/*/; do
    [[ $(basename "$room") == web ]] || cp -r "$room" "$copy/tools/ddhost/"
done

failures=0
"$copy/scripts/check-layers" "$copy" >/dev/null 2>&1 || { echo "FAIL: the unchanged copy does not pass" >&2; failures=1; }

# FILE | LINE planted at its end | what check-layers must name
cases=(
    'tools/ddhost/format/text_lang.h|#include "session/device_session.h"|"session/device_session.h" is above format'
    'tools/ddhost/model/loaded_model.cpp|#include "serve/served_device.h"|"serve/served_device.h" is above model'
    'tools/ddhost/config/config_file.h|#include "misc/helper.h"|"misc/helper.h" is in no folder of the order'
    'tools/ddhost/ddhost.h|#include "format/tool_texts.h"|ddhost.h: #include "format/tool_texts.h" includes a room'
    'tools/ddhost/view/item_view.h|#include "session/device_session.h"|tools/ddhost/view/ has no place'
    'presentation/menu_items.cpp|#include "methods/method_run.h"|"methods/method_run.h" is above presentation'
    'variables/writers.h|#include "resources/icon_art.h"|"resources/icon_art.h" is beside variables'
    'shell/items.h|#include "variables/writers.h"|"variables/writers.h" is above shell'
    'methods/method_run.h|#include <qvr/refhost/model.h>|<qvr/refhost/model.h> is refhost'"'"'s'
)
for case in "${cases[@]}"; do
    IFS='|' read -r file line expected <<<"$case"
    target="$copy/$file"
    mkdir -p "$(dirname "$target")"
    [[ -e $target ]] && cp "$target" "$target.kept"
    echo "$line" >>"$target"
    if output=$("$copy/scripts/check-layers" "$copy" 2>&1); then
        echo "FAIL: $file with $line passes" >&2
        failures=$((failures + 1))
    elif [[ $output != *"$expected"* ]]; then
        echo "FAIL: $file with $line: expected \"$expected\" in:" >&2
        echo "$output" >&2
        failures=$((failures + 1))
    fi
    if [[ -e $target.kept ]]; then mv "$target.kept" "$target"; else rm -r "$(dirname "$target")"; fi
done

if ((failures > 0)); then
    echo "planted_includes: $failures case(s) wrong" >&2
    exit 1
fi
echo "planted_includes: every planted include fails check-layers, the sources as they are pass"
