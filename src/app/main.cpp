// The program entry; wired to the engine in program.cpp.
int main() { return 0; }
