// ddhost info: what the module says about the device and itself.
#include "format/tool_texts.h"
#include "model/hart_identity.h"
#include "model/loaded_model.h"

#include <qvr/refhost/dump.h>

#include <cstdio>

namespace ddhost {

namespace {

using Getter = HRESULT (IKernelInformation::*)(BSTR*);

// Every answer is shown; the first failed one is reported at the end and makes the exit code 1.
struct Failures {
    int count = 0;
    std::string first;
    void note(const char* what, HRESULT hr) {
        if (SUCCEEDED(hr)) return;
        // Post-increment compares the old count, so only the first failure sets the text and later
        // ones leave it in place while still raising the count.
        if (count++ == 0) first = std::string(what) + ": " + qvr::refhost::hresult_text(hr);
    }
};

// A text as it was answered, quoted, or the error instead.
std::string answered(HRESULT hr, const qvr::Bstr& s) {
    // A failed answer is left unquoted as "<error ...>", which keeps it apart from any quoted
    // device text; a success is escaped by json_quote.
    return FAILED(hr) ? "<error " + qvr::refhost::hresult_text(hr) + ">" : qvr::refhost::json_quote(s.view());
}

// Calls the getter through the member pointer and notes the result under its label before
// formatting, so a failure is counted even though its line is still printed.
std::string text_of(IKernelInformation* info, Getter get, const char* what, Failures& failures) {
    qvr::Bstr s;
    const HRESULT hr = (info->*get)(s.put());
    failures.note(what, hr);
    return answered(hr, s);
}

void print_icon(const char* what, IKernelInformation* info, HRESULT (IKernelInformation::*get)(IQvrPicture**),
                Failures& failures) {
    qvr::ComPtr<IQvrPicture> picture;
    // A success code with a null picture is also printed as none, but note ignores success codes,
    // so that case does not enter the failure count.
    if (HRESULT hr = (info->*get)(picture.put()); FAILED(hr) || !picture) {
        failures.note(what, hr);
        std::printf("%-20s none (%s)\n", what, qvr::refhost::hresult_text(hr).c_str());
        return;
    }
    // Zero-initialised so a getter that writes nothing prints 0; the three results do not go into
    // Failures.
    int32_t w = 0, h = 0, bpp = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    picture->get_BitsPerPixel(&bpp);
    std::printf("%-20s %d x %d, %d bits per pixel\n", what, w, h, bpp);
}

}  // namespace

int cmd_info(const Options& opt) {
    if (!opt.positional.empty()) throw UsageError{tool_text(Tx::takes_no_arguments, opt.lang, {"info"})};
    LoadedModule module = load_module(opt);
    // A borrowed pointer: module owns the interface and lives until the function returns, past
    // every use below.
    IKernelInformation* info = module.info.get();
    Failures failures;
    // Captures failures by reference so every text line adds to the one tally reported at the end.
    auto print_text = [&](const char* what, Getter get) {
        std::printf("%-20s %s\n", what, text_of(info, get, what, failures).c_str());
    };

    std::printf("%-20s %s\n", "module file", opt.module_path.c_str());
    print_text("manufacturer", &IKernelInformation::get_ManufacturerName);
    print_text("device", &IKernelInformation::get_DeviceName);
    print_text("description", &IKernelInformation::get_DeviceDescription);
    print_text("local version", &IKernelInformation::get_GetLocalVersion);
    print_text("server name", &IKernelInformation::get_ServerName);
    print_text("server path", &IKernelInformation::get_ServerPath);
    print_text("external help file", &IKernelInformation::get_ExternalHelpFile);
    print_icon("manufacturer icon", info, &IKernelInformation::get_ManufacturerIcon, failures);
    print_icon("device icon", info, &IKernelInformation::get_DeviceIcon, failures);

    std::printf("HART identity\n");
    for (const auto& [what, text] : hart_identity(module)) {
        std::printf("  %-18s %s\n", what.c_str(), text.c_str());
        // An identity text that starts with "<" is an error marker and is counted like a failed
        // HRESULT, following the same first-failure rule as note.
        if (text.rfind("<", 0) == 0 && failures.count++ == 0) failures.first = what + ": " + text;
    }

    std::printf("standard menus\n");
    // Ids -1 through 13 inclusive, fifteen requests, and every failed one is counted.
    for (int32_t id = -1; id <= 13; ++id) {
        qvr::Bstr menu;
        const HRESULT hr = info->get_StdMenuEntry(id, menu.put());
        failures.note("standard menu entry", hr);
        std::printf("  %3d  %s\n", id, answered(hr, menu).c_str());
    }
    // Extension menus: the first empty entry ends the list.
    std::printf("extension menus\n");
    int shown = 0;
    // At most 64 entries are asked for; a failed call ends the list exactly as an empty entry does
    // and is not counted as a failure.
    for (int32_t index = 0; index < 64; ++index) {
        qvr::Bstr menu;
        if (FAILED(info->get_ExtMenuEntry(index, menu.put())) || menu.size() == 0) break;
        std::printf("  %3d  %s\n", index, qvr::refhost::json_quote(menu.view()).c_str());
        ++shown;
    }
    if (!shown) std::printf("  none\n");

    // A module without a version block prints none, and that does not count as a failure.
    if (const QvrVersionInfo* v = module.file->version()) {
        std::printf("version block\n");
        std::printf("  %-18s %s\n", "file version", qvr::refhost::version_text(v->file_version).c_str());
        std::printf("  %-18s %s\n", "product version", qvr::refhost::version_text(v->product_version).c_str());
        std::printf("  %-18s %s / %s\n", "language / code page", v->language ? qvr::to_utf8(v->language).c_str() : "",
                    v->code_page ? qvr::to_utf8(v->code_page).c_str() : "");
        // A null strings pointer skips the loop; a null key or value prints as an empty string.
        for (uint32_t i = 0; v->strings && i < v->string_count; ++i)
            std::printf(
                "  %-18s %s\n", qvr::to_utf8(v->strings[i].key ? v->strings[i].key : u"").c_str(),
                qvr::refhost::json_quote(std::u16string_view(v->strings[i].value ? v->strings[i].value : u"")).c_str());
    } else {
        std::printf("version block        none\n");
    }
    if (failures.count) {
        // Flushing stdout first puts the summary after all the answers when both streams reach the
        // same terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "ddhost: info: %d of the module's answers failed, the first %s\n", failures.count,
                     failures.first.c_str());
        return 1;
    }
    return 0;
}

}  // namespace ddhost
