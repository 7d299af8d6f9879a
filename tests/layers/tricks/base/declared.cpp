// Calls run through a declaration of its own, without a header; the parameter types must match the
// definition or linking fails.
int run(int argc, char** argv);

int declaredRun() { return run(0, nullptr); }
