#include "app/AppDelegate.h"
#include "platform/HeapPolicy.h"
#include "updater/Updater.h"

int main(int argc, char* argv[]) {
    orvo::HeapPolicy::keepFrameMemory();
    auto app = orvo::AppDelegate::create();
    const int status = app->run(argc, argv);
    // Dropping the application leaves the session bus, so the new copy that
    // a restart to update swapped in becomes the one instance.
    app.reset();
    orvo::Updater::shared().relaunchIfInstalled();
    return status;
}
