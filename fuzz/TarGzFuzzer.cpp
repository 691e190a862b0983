// A downloaded update archive, unpacked into a fresh folder of its own for
// every input: whatever the reader accepts or refuses, nothing may appear
// beside that folder, and no link it leaves may point out of it. Small
// limits keep a compressed bomb from filling the disk.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <gio/gio.h>

#include "FuzzInput.h"
#include "updater/TarGzReader.h"

using namespace orvo;
using orvo::fuzz::check;
namespace fs = std::filesystem;

namespace {

// Whether `path`, made lexically normal, lies inside `folder`.
bool inside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_normal().lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::usePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path home = std::getenv("HOME");
    const fs::path work = home / "work";
    const fs::path stage = work / "stage";
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(stage);

    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    const auto result = TarGzReader::unpack(stream, stage, nullptr, TarGzLimits{1u << 20, 256});
    g_object_unref(stream);

    for (const auto& entry : fs::directory_iterator(work))
        check(entry.path().filename() == "stage", "nothing is written beside the destination");
    for (const auto& entry : fs::directory_iterator(home)) {
        const auto name = entry.path().filename();
        check(name == "work" || name == ".config" || name == ".local" || name == ".cache",
              "nothing is written outside the work folder");
    }
    std::size_t tops = 0;
    for (const auto& entry : fs::directory_iterator(stage)) {
        (void)entry;
        ++tops;
    }
    if (result.ok) {
        check(tops == 1 && fs::is_directory(stage / result.top, error), "success leaves one top folder");
    }
    for (auto it = fs::recursive_directory_iterator(stage); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_symlink(error))
            continue;
        const auto target = fs::read_symlink(it->path(), error);
        check(!target.is_absolute() && inside(it->path().parent_path() / target, stage),
              "links stay inside the destination");
    }
    fs::remove_all(work, error);
    return 0;
}
