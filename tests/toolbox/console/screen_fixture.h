// A fresh headless machine with the toolbox started, for console tests.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"
#include "toolbox/startup.h"

class ScreenTest : public ::testing::Test {
 protected:
  // Host capabilities may be changed before Start().
  pc::Machine& Start() {
    pc::Machine& machine = tm.Start();
    kx::StartToolbox();
    return machine;
  }

  testing_support::TestMachine tm;
};
