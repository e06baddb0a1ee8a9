// A module that loads but offers no app entry point.
extern "C" __attribute__((visibility("default"))) int quel_something_else() {
    return 0;
}
