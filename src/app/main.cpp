#include "app/AppDelegate.h"

int main(int argc, char* argv[]) {
    auto app = orvo::AppDelegate::create();
    return app->run(argc, argv);
}
