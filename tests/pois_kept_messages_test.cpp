// The channel that keeps a walk's messages until its document is known to be
// well formed: what it passes on, and when.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pois/kept_messages.h"

namespace {

using Said = std::vector<std::pair<MessageKind, std::string>>;

class RecordedMessages final : public Messages {
 public:
  void Say(MessageKind kind, std::string_view text) override { said.emplace_back(kind, text); }
  Said said;
};

// Lines of every kind, runs of one kind among them, an empty text and one
// without a line end.
const Said kLines = {
    {MessageKind::kProgress, "encoding A...\n"},
    {MessageKind::kWarning, "placemark 1 in folder \"A\" has no Point coordinates, skipped"},
    {MessageKind::kWarning, ""},
    {MessageKind::kProgress, "encoding B...\n"},
    {MessageKind::kNotice, "Unable to open x"},
    {MessageKind::kError, "placemark 2: coordinates \"9\" do not start with longitude,latitude"},
    {MessageKind::kCounts, "POIs: 1 added"},
};

void SayAll(Messages& messages, const Said& lines) {
  for (const auto& [kind, text] : lines) messages.Say(kind, text);
}

TEST(KeptMessagesTest, KeptUntilReleasedThenPassedOnInOrder) {
  RecordedMessages to;
  KeptMessages kept(to, true);
  SayAll(kept, kLines);
  EXPECT_TRUE(to.said.empty());
  EXPECT_GT(kept.kept(), 0u);
  kept.Release();
  EXPECT_EQ(to.said, kLines);
  EXPECT_EQ(kept.kept(), 0u);
  // From here on, each message is passed on as it comes.
  kept.Warning("later");
  ASSERT_EQ(to.said.size(), kLines.size() + 1);
  EXPECT_EQ(to.said.back(), std::make_pair(MessageKind::kWarning, std::string("later")));
}

TEST(KeptMessagesTest, DroppedMessagesAreNeverPassedOn) {
  RecordedMessages to;
  KeptMessages kept(to, true);
  SayAll(kept, kLines);
  kept.Drop();
  EXPECT_EQ(kept.kept(), 0u);
  kept.Release();
  EXPECT_TRUE(to.said.empty());
}

TEST(KeptMessagesTest, NotKeepingPassesOnAtOnce) {
  RecordedMessages to;
  KeptMessages kept(to, false);
  SayAll(kept, kLines);
  EXPECT_EQ(to.said, kLines);
  EXPECT_EQ(kept.kept(), 0u);
}

}  // namespace
