// Compiles the test sources' shared precompiled header once; the tests
// reuse it.
