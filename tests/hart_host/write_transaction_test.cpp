// The one write transaction against the simulated transmitter on loopback: a refusal stops what follows it,
// a value the module refuses sends nothing at all, unit variables go before the values in their units, and what
// was written is read back with what the module's refresh relations tie to it.
#include "hart_host/device_fixture.h"
#include "session/device_session.h"
#include "session/write_transaction.h"
#include "support/test_paths.h"

#include <gmock/gmock.h>

#include <memory>

namespace {

using ddhost::WriteItem;
using ddhost::WriteResult;
using Outcome = WriteItem::Outcome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class WriteTransactionTest : public qvrtest::DeviceCliTest {
protected:
    // A session of ddhost's own with the device, read whole as `write` reads it.
    std::unique_ptr<ddhost::DeviceSession> open() {
        ddhost::Options opt;
        opt.module_path = QVR_MODULE_PATH;
        opt.device = "hartip://127.0.0.1:" + std::to_string(server->port());
        return std::make_unique<ddhost::DeviceSession>(opt, true);
    }
    static WriteResult write(ddhost::DeviceSession& session, const std::vector<ddhost::WriteRequest>& requests) {
        return ddhost::write_transaction(session, requests, "en");
    }
    // The write commands the device received, in order.
    std::vector<int> writes_sent() {
        std::vector<int> out;
        for (int c : commands())
            if (sim->engine().operation(c) == HOST_OP_WRITE) out.push_back(c);
        return out;
    }
    static std::vector<Outcome> outcomes(const WriteResult& result) {
        std::vector<Outcome> out;
        for (const WriteItem& item : result.items) out.push_back(item.outcome);
        return out;
    }
    static std::vector<std::u16string> names(const WriteResult& result) {
        std::vector<std::u16string> out;
        for (const WriteItem& item : result.items) out.push_back(item.name);
        return out;
    }
    static qvr::Variant str(const char16_t* text) { return qvr::Variant::str(text); }
    static qvr::Variant r8(double d) { return qvr::Variant::r8(d); }
    std::string device_text(std::u16string_view name) { return qvr::to_utf8(qvr::view_of(sim->value(name)->bstrVal)); }
};

TEST_F(WriteTransactionTest, ARefusalStopsTheRestAndEachItemSaysWhatBecameOfIt) {
    unlock();
    auto session = open();
    // The device refuses the second command: the third is never sent, the first stays written.
    refuse_command(34, 16);
    forget_requests();
    const WriteResult refused =
        write(*session, {{u"descriptor", str(u"FIRST")}, {u"level_damping", r8(7.5)}, {u"message", str(u"NEVER")}});
    EXPECT_THAT(writes_sent(), ElementsAre(18, 34));
    EXPECT_THAT(outcomes(refused), ElementsAre(Outcome::written, Outcome::refused, Outcome::not_sent));
    EXPECT_EQ(refused.stop, WriteResult::Stop::device);
    EXPECT_TRUE(refused.sent);
    EXPECT_EQ(refused.items[1].why,
              "the device refused command 34 (write_pv_damping_value): response code 16 (Access restricted)");
    EXPECT_EQ(refused.items[2].why, "not sent");
    EXPECT_EQ(device_text(u"descriptor"), "FIRST");
    EXPECT_NE(device_text(u"message"), "NEVER");
    // The model holds what the device holds, not what was refused.
    EXPECT_DOUBLE_EQ(session->model().value(u"level_damping")->dblVal, 2.0);

    // A command answered as taken whose value reads back otherwise is refused too, and stops the rest.
    keep_value(u"message");
    forget_requests();
    const WriteResult kept =
        write(*session, {{u"message", str(u"NOT KEPT")}, {u"descriptor", str(u"SECOND")}, {u"tag", str(u"T2")}});
    EXPECT_THAT(writes_sent(), ElementsAre(17));
    EXPECT_THAT(outcomes(kept), ElementsAre(Outcome::refused, Outcome::not_sent, Outcome::not_sent));
    EXPECT_EQ(kept.stop, WriteResult::Stop::other_value);
    EXPECT_THAT(kept.items[0].why, HasSubstr(", not \"NOT KEPT\""));
    EXPECT_EQ(device_text(u"descriptor"), "FIRST");
}

TEST_F(WriteTransactionTest, NothingIsSentWhenAnyCheckFails) {
    unlock();
    auto session = open();
    const double before = session->model().value(u"display_value_at_20_mA")->dblVal;
    struct Case {
        const char* what;
        std::vector<ddhost::WriteRequest> requests;
        WriteResult::Stop stop;
        std::vector<Outcome> outcomes;
    };
    const Case cases[] = {
        {"out of range after a good one",
         {{u"display_value_at_20_mA", r8(4.0)}, {u"level_damping", r8(1000.0)}, {u"descriptor", str(u"X")}},
         WriteResult::Stop::check,
         {Outcome::not_sent, Outcome::refused, Outcome::not_sent}},
        {"closed by a lock written before it",
         {{u"security_locking", qvr::Variant::i4(0)}, {u"level_damping", r8(5.0)}},
         WriteResult::Stop::check,
         {Outcome::not_sent, Outcome::refused}},
        {"given twice",
         {{u"message", str(u"A")}, {u"message", str(u"B")}},
         WriteResult::Stop::check,
         {Outcome::not_sent, Outcome::refused}},
        {"read-only",
         {{u"descriptor", str(u"X")}, {u"device_id", qvr::Variant::i4(5)}},
         WriteResult::Stop::check,
         {Outcome::not_sent, Outcome::refused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_requests();
        const WriteResult result = write(*session, c.requests);
        EXPECT_TRUE(writes_sent().empty());
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(outcomes(result), c.outcomes);
        EXPECT_THAT(result.why, HasSubstr("; nothing written"));
        // The values the checks were judged with are gone again.
        EXPECT_DOUBLE_EQ(session->model().value(u"display_value_at_20_mA")->dblVal, before);
        EXPECT_EQ(session->model().value(u"security_locking")->lVal, 738);
    }

    // A read the device answered in part with an error leaves the checks nothing to go by.
    refuse_command(13, 32);
    auto busy = open();
    forget_requests();
    const WriteResult gaps = write(*busy, {{u"level_damping", r8(5.0)}});
    EXPECT_EQ(gaps.stop, WriteResult::Stop::unread);
    EXPECT_THAT(gaps.why, HasSubstr("command 13 (read_tag_descriptor_date) answered response code 32"));
    EXPECT_TRUE(writes_sent().empty());
}

TEST_F(WriteTransactionTest, EachValueIsCheckedWithTheOnesBeforeItInPlace) {
    // Locked: the damping is read-only until the lock written before it opens.
    auto session = open();
    forget_requests();
    const WriteResult result =
        write(*session, {{u"security_locking", qvr::Variant::i4(738)}, {u"level_damping", r8(6.5)}});
    EXPECT_TRUE(result.complete()) << result.why;
    EXPECT_THAT(outcomes(result), ElementsAre(Outcome::written, Outcome::written));
    EXPECT_DOUBLE_EQ(device_value(u"level_damping"), 6.5);
}

TEST_F(WriteTransactionTest, UnitsGoBeforeTheValuesInThem) {
    unlock();
    auto session = open();
    forget_requests();
    // Given value first: its unit variable (written by command 44) goes first all the same.
    const WriteResult result =
        write(*session, {{u"display_value_at_20_mA", r8(450.0)}, {u"displayed_unit", qvr::Variant::i4(48)}});
    ASSERT_TRUE(result.complete()) << result.why;
    EXPECT_THAT(names(result), ElementsAre(u"displayed_unit", u"display_value_at_20_mA"));
    EXPECT_THAT(writes_sent(), ElementsAre(44, 145));
    EXPECT_EQ(sim->value(u"displayed_unit")->lVal, 48);
    EXPECT_DOUBLE_EQ(device_value(u"display_value_at_20_mA"), 450.0);
}

TEST_F(WriteTransactionTest, WhatWasWrittenIsReadBackWithWhatItsRefreshRelationsTie) {
    unlock();
    auto session = open();
    ASSERT_TRUE(write(*session, {{u"linearization_mode", qvr::Variant::i4(241)}}).complete());
    // The device gives the point's values anew when the index changes: here, values the model has not seen,
    // which the device keeps for point 2.
    sim->set_value(u"xy_table_index_1", qvr::Variant::i4(2));
    sim->set_value(u"xy_table_X", r8(9.25));
    sim->set_value(u"xy_table_Y", r8(3.5));
    sim->set_value(u"xy_table_index_1", qvr::Variant::i4(1));
    forget_requests();
    const WriteResult result = write(*session, {{u"xy_table_index_1", qvr::Variant::i4(2)}});
    ASSERT_TRUE(result.complete()) << result.why;
    EXPECT_THAT(result.refreshed, ::testing::IsSupersetOf({u"xy_table_X", u"xy_table_Y"}));
    EXPECT_DOUBLE_EQ(session->model().value(u"xy_table_X")->dblVal, 9.25);
    EXPECT_DOUBLE_EQ(session->model().value(u"xy_table_Y")->dblVal, 3.5);
    const auto sent = commands();
    const auto written =
        std::find_if(sent.begin(), sent.end(), [&](int c) { return sim->engine().operation(c) == HOST_OP_WRITE; });
    ASSERT_NE(written, sent.end());
    EXPECT_NE(std::find_if(written, sent.end(), [&](int c) { return sim->engine().operation(c) == HOST_OP_READ; }),
              sent.end())
        << "nothing read after the write";
}

}  // namespace
