#pragma once
// ENet started once for a whole test program and stopped at its end, as a
// GoogleTest global environment. A program registers it with
//   testing::AddGlobalTestEnvironment(new EnetLibrary(EnetLibrary::TRACED))
// where it reads the game's trace lines (the trace is then turned on before
// any test starts), or with UNTRACED.
#include <gtest/gtest.h>

class EnetLibrary : public testing::Environment {
  public:
    enum Trace { UNTRACED, TRACED };
    explicit EnetLibrary(Trace trace) : trace(trace) {}
    void SetUp() override;
    void TearDown() override;

  private:
    Trace trace;
};
