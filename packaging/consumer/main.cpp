// Loads the installed module through the installed reference host and prints one variable's label: what a
// host vendor's first program against the package does.
#include <qvr/refhost/model.h>
#include <qvr/refhost/module_file.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using qvr::refhost::HostModel;
    // Without arguments it reads the module installed at build time and the variable "tag";
    // "consumer m.so level" asks for "level".
    const std::string path = argc > 1 ? argv[1] : QVR_INSTALLED_MODULE;
    const char* name = argc > 2 ? argv[2] : "tag";
    std::string error;
    // On failure load fills error, which is printed before exiting with 1.
    auto file = qvr::refhost::ModuleFile::load(path, &error);
    if (!file) {
        std::fprintf(stderr, "consumer: %s\n", error.c_str());
        return 1;
    }
    qvr::ComPtr<IDDDataModel> data_model;
    if (FAILED(file->create_data_model(&data_model))) {
        std::fprintf(stderr, "consumer: cannot create the data model of %s\n", path.c_str());
        return 1;
    }
    HostModel model(data_model);
    // Registration must succeed before any computed lookup; hresult_text turns the failure code
    // into readable text.
    if (HRESULT hr = model.init(); FAILED(hr)) {
        std::fprintf(stderr, "consumer: registration failed: %s\n", qvr::refhost::hresult_text(hr).c_str());
        return 1;
    }
    const auto variable = model.computed<qvr::refhost::HostVariable>(qvr::from_utf8(name));
    // A missing variable and a variable whose label was not computed both end with exit code 1.
    if (!variable || !variable->label) {
        std::fprintf(stderr, "consumer: no label computed for %s\n", name);
        return 1;
    }
    std::printf("QvrHost %s: %s label \"%s\"\n", QVR_PACKAGE_VERSION, name, qvr::to_utf8(*variable->label).c_str());
    return 0;
}
