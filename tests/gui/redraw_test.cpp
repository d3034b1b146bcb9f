// What an announcement redraws: a change out of view redraws nothing, one in view redraws
// the list; and the window's event modes.
#include "harness.h"

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Named(int gateway, const std::string& name) {
    return "{\"gwkey\":\"gw-" + std::to_string(gateway) + "\",\"gwname\":\"" + name + "\",\"uptime\":1}";
}

// Paints of the list's own windows (rows and header) and of the panel while the test looks.
class Paints {
public:
    explicit Paints(const FrameProbe& probe) : m_panel(probe.Panel(), wxEVT_PAINT) {
        for (wxWindow* child : probe.List()->GetChildren())
            m_list.push_back(std::make_unique<EventCounter>(child, wxEVT_PAINT));
    }
    int List() const {
        int n = 0;
        for (const auto& counter : m_list) n += counter->Count();
        return n;
    }
    int Panel() const { return m_panel.Count(); }

private:
    std::vector<std::unique_ptr<EventCounter>> m_list;
    EventCounter m_panel;
};

// Lets whatever is still to be painted be painted.
void Settle() { WaitFor([] { return false; }, 600); }

}  // namespace

class Redraw : public WindowTest {
protected:
    /// Rows "Gateway 0" to "Gateway n-1", painted and at rest.
    void ListGateways(int n) {
        for (int g = 0; g < n; ++g) Announce(Named(g, "Gateway " + std::to_string(g)));
        Settle();
    }
};

TEST_F(Redraw, ChangesOfRowsOutOfViewRedrawNothing) {
    ListGateways(100);
    const long top = m_probe->List()->GetTopItem();
    ASSERT_EQ(top, 0);
    ASSERT_LT(m_probe->List()->GetCountPerPage(), 50);

    Paints paints(*m_probe);
    for (int round = 0; round < 5; ++round)
        for (int g = 60; g < 100; ++g) Announce(Named(g, "Renamed " + std::to_string(round)));
    Settle();
    EXPECT_EQ(paints.List(), 0);
    EXPECT_EQ(paints.Panel(), 0);
    EXPECT_EQ(m_probe->RowTexts(99)[0], "Renamed 4");
}

TEST_F(Redraw, AChangeInViewOrANewRowRedrawsTheList) {
    ListGateways(100);
    struct RedrawCase {
        int gateway;
        const char* name;
    };
    const RedrawCase redrawCases[] = {
        {2, "Renamed"},        // a text of a row in view
        {100, "Gateway 100"},  // a new row out of view: the scroll range grows
    };
    for (const RedrawCase& c : redrawCases) {
        SCOPED_TRACE(c.name);
        Paints paints(*m_probe);
        Announce(Named(c.gateway, c.name));
        EXPECT_TRUE(WaitFor([&] { return paints.List() > 0; }));
        EXPECT_EQ(m_probe->RowTexts(c.gateway)[0], c.name);
        Settle();
    }
    EXPECT_EQ(m_probe->RowCount(), 101);
}

TEST_F(Redraw, AnUnchangedReannouncementInViewRedrawsNothing) {
    ListGateways(10);
    Paints paints(*m_probe);
    for (int round = 0; round < 5; ++round) Announce(Named(3, "Gateway 3"));
    Settle();
    EXPECT_EQ(paints.List(), 0);
    EXPECT_EQ(paints.Panel(), 0);
}

TEST_F(Redraw, IdleAndUpdateUIEventsGoOnlyToWindowsThatAsk) {
    EXPECT_EQ(wxIdleEvent::GetMode(), wxIDLE_PROCESS_SPECIFIED);
    EXPECT_EQ(wxUpdateUIEvent::GetMode(), wxUPDATE_UI_PROCESS_SPECIFIED);
    // The list's own idle work (laying out new rows) still runs.
    for (int g = 0; g < 3; ++g) Announce(Named(g, "Gateway " + std::to_string(g)));
    wxRect rect;
    EXPECT_TRUE(WaitFor([&] {
        return m_probe->List()->GetItemCount() == 3 && m_probe->List()->GetItemRect(2, rect) &&
               rect.GetTop() > 0;
    }));
}
