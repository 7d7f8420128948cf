// Groups nested in groups and records in groups: the database's walk below a group, the
// nesting with its cycle refusals, moves and copies of group and type nodes, and adding
// records to groups and taking them out, all against GRP, TBL_GRP and TYPES.
#include "GroupFixture.h"

#include <gtest/gtest.h>

namespace grouptest {

class GroupOps : public GroupTest {};

TEST_F(GroupOps, GetGrpsFindsEveryGroupBelowAtAnyDepth)
{
    // Їжа > Фрукти > Яблука > Антонівка, and Напої beside Фрукти.
    addGroup(1, QStringLiteral("Їжа"));
    addGroup(2, QStringLiteral("Фрукти"));
    addGroup(3, QStringLiteral("Яблука"));
    addGroup(4, QStringLiteral("Антонівка"));
    addGroup(5, QStringLiteral("Напої"));
    nest(1, 2);
    nest(2, 3);
    nest(3, 4);
    nest(1, 5);
    // A firm in group 3 is no group: membership rows are not nesting.
    link(QStringLiteral("FIRM"), 4, 3);
    EXPECT_EQ(groupsUnder(1), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(groupsUnder(2), (QList<int>{2, 3, 4}));
    EXPECT_EQ(groupsUnder(4), (QList<int>{4}));

    // A chain far deeper than anyone nests by hand.
    const int depth = 40;
    for (int i = 0; i < depth; ++i) addGroup(100 + i, QStringLiteral("Рівень %1").arg(i));
    for (int i = 1; i < depth; ++i) nest(100 + i - 1, 100 + i);
    const QList<int> chain = groupsUnder(100);
    ASSERT_EQ(chain.size(), depth);
    EXPECT_EQ(chain.last(), 100 + depth - 1);
}

TEST_F(GroupOps, GetGrpsEndsOnLinksThatLoop)
{
    // 10 > 11 > 12 > 11 (a loop below the start) and 12 > 10 (back to the start).
    for (int key : {10, 11, 12, 13}) addGroup(key, QStringLiteral("Г%1").arg(key));
    nest(10, 11);
    nest(11, 12);
    nest(12, 11);
    nest(12, 10);
    nest(12, 13);
    EXPECT_EQ(groupsUnder(10), (QList<int>{10, 11, 12, 13}));
    EXPECT_EQ(groupsUnder(12), (QList<int>{10, 11, 12, 13}));
    EXPECT_EQ(groupsUnder(13), (QList<int>{13}));
}

} // namespace grouptest
