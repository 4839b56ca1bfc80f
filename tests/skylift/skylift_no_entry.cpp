// A library named like the upload library that has no "U1".
extern "C" __attribute__((visibility("default"))) int NotU1() {
    return 1;
}
