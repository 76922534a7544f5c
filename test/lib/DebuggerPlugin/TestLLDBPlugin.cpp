//===- TestLLDBPlugin.cpp - An LLDB plug-in for the debugger tests --------===//
//
// Loaded by `plugin load` like the installation's Zelk plug-in, through
// LLDB's public plug-in entry point only. It adds one command,
// `zelk-test-plugin`, whose output shows the tests that the plug-in was
// loaded into the debugger that zelk started.
//
//===----------------------------------------------------------------------===//

#include "lldb/API/SBCommandInterpreter.h"
#include "lldb/API/SBCommandReturnObject.h"
#include "lldb/API/SBDebugger.h"

namespace lldb {
bool PluginInitialize(lldb::SBDebugger debugger);
} // namespace lldb

namespace {
class LoadedCommand : public lldb::SBCommandPluginInterface {
public:
  bool DoExecute(lldb::SBDebugger, char **,
                 lldb::SBCommandReturnObject &result) override {
    result.Printf("zelk test plug-in: loaded\n");
    result.SetStatus(lldb::eReturnStatusSuccessFinishResult);
    return true;
  }
};
} // namespace

bool lldb::PluginInitialize(lldb::SBDebugger debugger) {
  lldb::SBCommandInterpreter interpreter = debugger.GetCommandInterpreter();
  interpreter.AddCommand("zelk-test-plugin", new LoadedCommand(),
                         "Reports that the zelk test plug-in is loaded.");
  return true;
}
