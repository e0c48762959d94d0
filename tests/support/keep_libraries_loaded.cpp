// Linked only into the tests' own build of the sanitized planner (the
// installed program never has it). Mesa unloads its GL driver when freeglut
// closes the display on exit, before LeakSanitizer's check, and the
// driver's own leaks then show as "<unknown module>", which no suppression
// can name. Answering dlclose without unloading keeps every library mapped
// until the check, so the leak report names the library it comes from. The
// planner itself never unloads anything.
extern "C" int dlclose(void*) { return 0; }
