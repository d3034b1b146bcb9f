/*
 * Hand-written entry point: the macro registers MyApp without defining main, avoiding a duplicate.
 */
#include "app/app.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
    return RunToolkit(argc, argv);
}
