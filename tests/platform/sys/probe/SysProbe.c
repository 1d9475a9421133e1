/* Loaded by name in the library tests. */
int ProbeAnswer(int x) { return x * 2 + 1; }
