#include "app/OrvoApplication.h"

int main(int argc, char* argv[]) {
    auto app = orvo::OrvoApplication::create();
    return app->run(argc, argv);
}
