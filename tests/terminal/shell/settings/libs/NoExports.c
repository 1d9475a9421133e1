/* A library that loads and exports none of the names the terminal asks for. */
__attribute__((visibility("default"))) int SomethingElse(void) { return 0; }
