// The simulated transmitter as a technician tries it through ddhost: a simulation drives its output and is
// reported until it ends; `simulate --level` and `--fault` show the measured value and the alarm current.
#include <qvr/hart/simulated_transmitter.h>

#include "hart_host/device_fixture.h"
#include "support/simulator_process.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

using qvr::Variant;
using qvrtest::DeviceCliTest;
using qvrtest::run_ddhost;
using ::testing::HasSubstr;
using ::testing::Not;

// The process held at 1.5 m of water: 30 % of the 0-5 m range, 8.8 mA.
class SimulationCliTest : public DeviceCliTest {
protected:
    // The base fixture's SetUp comes first; the level is then held and settled so that every test
    // starts from the steady 1.5 m readout, and the device is unlocked before any test writes to
    // it.
    void SetUp() override {
        DeviceCliTest::SetUp();
        sim->hold_level(1.5);
        sim->settle();
        unlock();
    }
};

TEST_F(SimulationCliTest, CurrentSimulationDrivesTheLoopAndIsReportedUntilItEnds) {
    // The baseline comes from the range: 1.5 m of 5 m is 30 %, and 4 mA + 0.30 × 16 mA = 8.8 mA.
    ASSERT_EQ(ddhost("--universal read loop_current").out, "loop_current: 8.8 mA\n");
    const auto on = ddhost("write simulation_mode=1");
    ASSERT_EQ(on.exit_code, 0) << on.err;
    const auto value = ddhost("write simulation_value=12.0");
    ASSERT_EQ(value.exit_code, 0) << value.err;
    // The written value is echoed with two decimals, but the universal read below prints it as
    // plain "12".
    EXPECT_THAT(value.out, HasSubstr("simulation_value:  12.00 mA\n"));

    EXPECT_EQ(ddhost("--universal read loop_current").out, "loop_current: 12 mA\n");
    EXPECT_EQ(ddhost("read sim_unit").out, "sim_unit: 39 (mA)\n");
    const auto warned = ddhost("diagnose --json");
    ASSERT_EQ(warned.exit_code, 0) << warned.err;
    // While the simulation runs, the diagnostic code is 613, with the SIMULATION bit and more
    // status available; the cleared case further down expects 0 and neither of these.
    EXPECT_THAT(warned.out, HasSubstr("\"name\": \"diagnostic_code\", \"label\": \"DIAGNOSTIC CODE\", \"value\": 613"));
    EXPECT_THAT(warned.out, HasSubstr("\"bits\": [\"SIMULATION"));
    EXPECT_THAT(warned.out, HasSubstr("more status available"));

    ASSERT_EQ(ddhost("write simulation_mode=0").exit_code, 0);
    // Ending the simulation brings the loop back to the held process at 8.8 mA.
    EXPECT_EQ(ddhost("--universal read loop_current").out, "loop_current: 8.8 mA\n");
    sim->hold_level(2.5);
    sim->settle();
    // 2.5 m is 50 %, so the loop reads 4 + 0.5 × 16 = 12 mA, the same value as the simulated one,
    // but now coming from the process.
    EXPECT_EQ(ddhost("--universal read loop_current pv").out, "loop_current: 12 mA\npv: 2.5 m\n");
    const auto cleared = ddhost("diagnose --json");
    ASSERT_EQ(cleared.exit_code, 0) << cleared.err;
    EXPECT_THAT(cleared.out, HasSubstr("\"name\": \"diagnostic_code\", \"label\": \"DIAGNOSTIC CODE\", \"value\": 0"));
    EXPECT_THAT(cleared.out, Not(HasSubstr("\"bits\": [\"SIMULATION")));
    EXPECT_THAT(cleared.out, Not(HasSubstr("more status available")));
}

TEST_F(SimulationCliTest, LevelSimulationGivesThePrimaryValuePercentAndCurrent) {
    // The real process is at 4.0 m, which would read 80 % and 16.8 mA, so the 1.5 m, 30 % and 8.8
    // mA expected below can only come from the level simulation.
    sim->hold_level(4.0);
    sim->settle();
    ASSERT_EQ(ddhost("write simulation_mode=3").exit_code, 0);
    ASSERT_EQ(ddhost("write simulation_value=1.5").exit_code, 0);
    EXPECT_EQ(ddhost("--universal read pv percent_of_range loop_current").out,
              "pv: 1.5 m\npercent_of_range: 30 %\nloop_current: 8.8 mA\n");
    EXPECT_EQ(ddhost("read sim_unit").out, "sim_unit: 45 (m)\n");
}

// As a user starts it: a process of its own, its level held, a sensor fault with the alarm on MAX (as seeded).
TEST(SimulateFaultCli, TheAlarmCurrentAndTheFailureBitShow) {
    // Port 0 lets the system choose a port; port() stays 0 if the simulator did not come up, and
    // line() shows what it printed.
    qvrtest::SimulatorProcess simulator({"--listen", "127.0.0.1:0", "--level", "1.5", "--fault", "sensor"});
    ASSERT_NE(simulator.port(), 0) << simulator.line();
    const std::string device = "--device hartip://127.0.0.1:" + std::to_string(simulator.port()) + " ";
    const auto read = run_ddhost(device + "--universal read pv loop_current");
    ASSERT_EQ(read.exit_code, 0) << read.err;
    // With the sensor fault, the level still reads 1.5 m while the loop is driven to the 22 mA
    // alarm current.
    EXPECT_EQ(read.out, "pv: 1.5 m\nloop_current: 22 mA\n");
    const auto status = run_ddhost(device + "send 48 --json");
    ASSERT_EQ(status.exit_code, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("\"device_status\": 144,"));  // malfunction, more status available
    EXPECT_THAT(status.out, HasSubstr("\"data\": \"80 00 00 00 00 00\""));
    EXPECT_THAT(run_ddhost(device + "read diagnostic_code").out, HasSubstr("diagnostic_code: 112 (CHECK SENSOR"));
    EXPECT_EQ(simulator.terminate(), 0);
}

TEST(SimulateFaultCli, RefusesAnUnknownFaultAndALevelOutOfRange) {
    // Each bad option must exit with code 2 and print exactly one line of error.
    for (const char* args : {"simulate --fault leak", "simulate --level -1", "simulate --level deep"}) {
        SCOPED_TRACE(args);
        const auto run = run_ddhost(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const auto help = run_ddhost("simulate --help");
    EXPECT_THAT(help.out, HasSubstr("--level M"));
    EXPECT_THAT(help.out, HasSubstr("--fault sensor|adc|temperature"));
}

}  // namespace
