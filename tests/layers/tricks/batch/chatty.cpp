// Prints through its own declaration of sayLine instead of a header, then returns 1.
void sayLine(const char* text);

int chattyJob() {
    sayLine("working");
    return 1;
}
