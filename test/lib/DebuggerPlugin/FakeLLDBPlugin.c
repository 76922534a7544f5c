/*===- FakeLLDBPlugin.c - A plug-in file for the fake debugger's tests ----===*
 *
 * The tests of `zelk debug` and `zelk repl` that run a fake debugger name
 * this library as the debugger's Zelk plug-in: it defines the entry point
 * that LLDB's `plugin load` calls, lldb::PluginInitialize(lldb::SBDebugger),
 * and nothing else.
 *
 *===----------------------------------------------------------------------===*/

int _ZN4lldb16PluginInitializeENS_10SBDebuggerE(void) { return 1; }
