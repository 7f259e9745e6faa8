// Pins down the order in which an ion scan tries deconvolved components:
// distance to the target in the scan's one mode, then the larger integral at
// the ion, then the given order.

#include "SeriesTestSupport.h"

#include "gcms/rawdata/IonWindowOrder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace seriestest;

namespace {

typedef gcms::IonWindowOrder<int, float> Order;

struct Component {
    const char* name;
    double rt;
    double ri;
    std::vector<IonPeak> peaks;
};

// Builds real compounds, sorts plain pointers to them and returns the names in the resulting
// order. The unique_ptr vector keeps ownership, so it must live until the names have been read
// through the sorted pointers.
std::vector<std::string> sortedNames(const std::vector<Component>& components, const Order& order)
{
    std::vector<std::unique_ptr<C> > owned;
    std::vector<C*> list;
    for (const Component& k : components) {
        owned.push_back(makePeakCompound(k.rt, k.peaks, k.name));
        owned.back()->setRI(k.ri);
        list.push_back(owned.back().get());
    }
    order.sort(list);
    std::vector<std::string> names;
    for (const C* c : list)
        names.push_back(c->getName());
    return names;
}

TEST(IonWindowOrder, NearestFirstThenTheLargerIntegral)
{
    struct Case {
        const char* why;
        Order order;
        std::vector<Component> components;
        std::vector<std::string> expected;
    };
    // small and large differ only in the third value, the integral, 10 against 50, so between two
    // components at equal distance it alone decides.
    const std::vector<IonPeak> small{{73.0f, 10, 10.0, 0.1, 5.0}};
    const std::vector<IonPeak> large{{73.0f, 10, 50.0, 0.1, 5.0}};
    // Its mass lies 7 units from the scanned 73, so its integral of 500 must not win although it
    // is the largest of the three.
    const std::vector<IonPeak> elsewhere{{80.0f, 10, 500.0, 0.1, 5.0}};
    // Distances in the cases: 599000 and 601000 both lie 1000 from 600000 and tie, while 610000
    // lies 10000 away. In index mode 1505 is 5 from 1500 and beats 1530 at 30, whatever the
    // integrals. The ion 73.4 is 0.4 from the peak at 73.0, so that peak's integral still counts.
    const Case cases[] = {
        {"equal time distance: larger integral first",
         Order(600000.0, 73.0f, false),
         {{"far", 610000.0, -1, large}, {"before", 599000.0, -1, small}, {"after", 601000.0, -1, large}},
         {"after", "before", "far"}},
        {"index mode measures indices only",
         Order(1500.0, 73.0f, true),
         {{"near in time", 600000.0, 1530.0, large}, {"near in index", 700000.0, 1505.0, small}},
         {"near in index", "near in time"}},
        {"time mode ignores indices",
         Order(600000.0, 73.0f, false),
         {{"index near", 640000.0, 1500.0, small}, {"time near", 601000.0, 9000.0, small}},
         {"time near", "index near"}},
        {"a tie in both keeps the given order",
         Order(600000.0, 73.0f, false),
         {{"first", 601000.0, -1, small}, {"second", 599000.0, -1, small}, {"third", 601000.0, -1, small}},
         {"first", "second", "third"}},
        {"no peak near the ion ranks below any integral, no peak at all reads 0",
         Order(600000.0, 73.0f, false),
         {{"without", 601000.0, -1, elsewhere}, {"with", 599000.0, -1, small}, {"bare", 601000.0, -1, {}}},
         {"with", "bare", "without"}},
        {"a peak within half a unit counts", Order(600000.0, 73.4f, false),
         {{"small", 601000.0, -1, small}, {"large", 599000.0, -1, large}}, {"large", "small"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        std::vector<std::string> names;
        // Captures whatever sorting prints; the names leave the lambda through the reference
        // capture.
        stdoutOf([&] { names = sortedNames(k.components, k.order); });
        EXPECT_EQ(names, k.expected);
    }
}

} // namespace
