// A fresh headless machine with the screen, input and mouse modules started, for console tests.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"
#include "toolbox/console/message_box.h"
#include "toolbox/console/screen.h"
#include "toolbox/input/event_wait.h"
#include "toolbox/input/mouse.h"

class ScreenTest : public ::testing::Test {
 protected:
  // Host capabilities may be changed before Start().
  pc::Machine& Start() {
    pc::Machine& machine = tm.Start();
    started_ = true;
    kx::InitInput();
    kx::InitScreen();
    kx::InitMouse();
    return machine;
  }
  void TearDown() override {
    // The pending lines are module state: leave none to the next test.
    if (started_) kx::ClearBoxLines();
  }

  testing_support::TestMachine tm;

 private:
  bool started_ = false;
};
