// Builds the precompiled header that every test executable reuses; the program itself does nothing.
int main() { return 0; }
