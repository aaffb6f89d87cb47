#include "extern/lindral/lindral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/module.h"

namespace {

// The printf conversions of a text, as written ("%.1f", "%s"); "%%" is none.
std::vector<std::string> Conversions(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() &&
               std::string("-+ #0123456789.*hlLqjzt").find(text[j]) != std::string::npos)
            ++j;
        out.push_back(text.substr(i, j - i + 1));
        i = j;
    }
    return out;
}

// Every text the program shows, with the conversions of the format it passes
// the text to (none where the text is shown or passed as an argument).
struct TEXT_USE {
    uint32_t id;
    std::vector<std::string> conversions;
};

std::vector<TEXT_USE> ProgramTexts() {
    std::vector<TEXT_USE> uses;
    const std::vector<std::pair<uint32_t, uint32_t>> plain = {
        {50001, 50001}, {50005, 50012}, {50014, 50019}, {50021, 50027}, {50030, 50063},
        {50065, 50073}, {50084, 50084}, {50086, 50086}, {50088, 50088}, {50090, 50090},
        {50092, 50097}, {50099, 50132}, {50137, 50154}, {50158, 50159}, {50162, 50167},
        {50169, 50169}, {50174, 50212}, {50215, 50216}, {50221, 50221}, {50223, 50223},
        {50225, 50230}};
    for (const auto& [first, last] : plain)
        for (uint32_t id = first; id <= last; ++id)
            uses.push_back({id, {}});
    const std::vector<TEXT_USE> formats = {
        {50137, {"%s", "%s"}},          // offset label: the unit twice
        {50186, {"%.1f", "%s", "%d"}},  // alarm event: temperature, unit, face count
        {50187, {"%d", "%d"}},          // range error: lower and upper bound
        {50188, {"%d", "%s"}},          // alarm folder full: percentage, date folder
        {50189, {"%d", "%s"}},          // face folder full: percentage, date folder
        {50191, {"%s"}},                // visible camera unusable: device name
        {50192, {"%s"}},                // thermal connect: address
        {50193, {"%s"}},                // visible connect: device name
        {50195, {"%s"}},                // thermal connected: address
        {50196, {"%s"}},                // thermal failed: address
        {50197, {"%s"}},                // visible connected: device name
        {50198, {"%s"}},                // visible failed: device name
    };
    for (const TEXT_USE& f : formats)
        for (TEXT_USE& u : uses)
            if (u.id == f.id)
                u.conversions = f.conversions;
    return uses;
}

class LindralTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_lib.Load(std::string(PYROVANT_PROGRAM_DIR) + "Lindral_eng.so"))
            << m_lib.Error();
        auto version = reinterpret_cast<lindral_interface_version_fn>(
            m_lib.Symbol("lindral_interface_version"));
        m_string = reinterpret_cast<lindral_string_fn>(m_lib.Symbol("lindral_string"));
        m_menu = reinterpret_cast<lindral_menu_fn>(m_lib.Symbol("lindral_menu"));
        ASSERT_TRUE(version && m_string && m_menu);
        ASSERT_EQ(version(), LINDRAL_INTERFACE_VERSION);
    }

    pv::DynamicLibrary m_lib;
    lindral_string_fn m_string = nullptr;
    lindral_menu_fn m_menu = nullptr;
};

TEST_F(LindralTest, EveryProgramTextExistsWithTheConversionsOfItsFormat) {
    const std::vector<TEXT_USE> uses = ProgramTexts();
    ASSERT_EQ(uses.size(), 185u);
    for (const TEXT_USE& u : uses) {
        const char* text = m_string(u.id);
        ASSERT_NE(text, nullptr) << u.id;
        EXPECT_NE(std::string(text), "") << u.id;
        EXPECT_EQ(Conversions(text), u.conversions) << u.id << ": " << text;
    }
    EXPECT_EQ(m_string(50000), nullptr);
    EXPECT_EQ(m_string(50002), nullptr);
    EXPECT_EQ(m_string(0), nullptr);
}

TEST_F(LindralTest, HoldsExactlyTheFourMenusWithTheirCommands) {
    const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> menus = {
        {100, {40001, 40002, 40016, 40017, 40018}},
        {101,
         {40003, 40004, 40005, 40006, 40007, 40008, 40009, 40010, 40011, 40012, 40013, 40014,
          40015}},
        {102, {}},
        {103, {40019, 40020, 40021, 40022, 40023}},
    };
    for (const auto& [id, commands] : menus) {
        const LindralMenu* menu = m_menu(id);
        ASSERT_NE(menu, nullptr) << id;
        ASSERT_EQ(menu->count, 1u) << id;
        const LindralMenuItem& top = menu->items[0];
        ASSERT_NE(top.popup, nullptr) << id;
        EXPECT_EQ(top.command, 0u);
        ASSERT_EQ(top.popup->count, commands.size()) << id;
        for (uint32_t i = 0; i < top.popup->count; ++i) {
            const LindralMenuItem& item = top.popup->items[i];
            EXPECT_EQ(item.command, commands[i]) << id << " entry " << i;
            EXPECT_EQ(item.popup, nullptr);
            ASSERT_NE(item.text, nullptr);
            EXPECT_NE(std::string(item.text), "");
        }
    }
    EXPECT_EQ(m_menu(99), nullptr);
    EXPECT_EQ(m_menu(104), nullptr);
}

}  // namespace
