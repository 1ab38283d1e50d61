/*
 * Turns the href of a network link into the name of an entry in the same archive and prepares that
 * entry's document for the walk. Follow takes the href from the node, has LinkedEntryName resolve
 * it against the linking entry, looks the result up and checks it against the entries read and the
 * depth. A link that fails one of these checks goes through Skip, which warns and returns the
 * default outcome, kSkipped.
 */
#include "kml/kmz_links.h"

#include <utility>
#include <vector>

#include "pois/storable_text.h"
#include "text/shown_name.h"
#include "xml/xml_chars.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `href` begins with a URI scheme ("http:", "file:", a drive "C:").
bool HasScheme(std::string_view href) {
  if (href.empty() || !IsAlpha(href.front()))
    return false;
  // A '/' ends the search, so "a/b:c.kml" has no scheme, while "a:b.kml" has one.
  for (const char c : href) {
    if (c == ':')
      return true;
    if (!IsAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return false;
  }
  return false;
}

// The href of a NetworkLink: in its Link, or in the Url of KML 2.0.
std::optional<std::string_view> Href(const XmlNode& link) {
  // The Url counts only where there is no Link at all, not where the Link lacks an href.
  const XmlNode* holder = link.FindChild("Link");
  if (holder == nullptr)
    holder = link.FindChild("Url");
  const XmlNode* href = holder == nullptr ? nullptr : holder->FindChild("href");
  if (href == nullptr || !href->text() || TrimXmlSpace(*href->text()).empty())
    return std::nullopt;
  return TrimXmlSpace(*href->text());
}

}  // namespace

std::optional<std::string> LinkedEntryName(std::string_view href, std::string_view from,
                                           std::string& why) {
  if (HasScheme(href)) {
    why = "it is no entry of the archive; links out of the archive are never fetched";
    return std::nullopt;
  }
  std::string decoded;
  for (std::size_t i = 0; i < href.size(); ++i) {
    if (href[i] != '%') {
      decoded += href[i];
      continue;
    }
    // Both digits must lie inside the href: "%20" gives 2 * 16 + 0 = 32, a space, while a "%2" at
    // the end is refused, as is "%00".
    const int high = i + 2 < href.size() ? HexValue(href[i + 1]) : -1;
    const int low = high < 0 ? -1 : HexValue(href[i + 2]);
    if (low < 0 || (high == 0 && low == 0)) {
      why = "it holds a '%' that begins no escape of a character";
      return std::nullopt;
    }
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // The checks hold for the path the escapes stand for ("%2Fx.kml" is
  // "/x.kml").
  if (HasScheme(decoded)) {
    why = "it is no entry of the archive; links out of the archive are never fetched";
    return std::nullopt;
  }
  if (decoded.empty() || decoded.front() == '/' || decoded.front() == '\\') {
    why = "an absolute path is no entry of the archive; it is never read";
    return std::nullopt;
  }

  // The segments of the linking entry's folder, then those of the href.
  std::vector<std::string_view> segments;
  // Adds the segments of `path`, without the last when that is a file name; false as soon as a
  // ".." finds nothing to remove, even if later segments would lead back in. From "a/b/doc.kml",
  // the href "../c/x.kml" makes [a, b], then [a], then [a, c, x.kml].
  const auto add = [&segments](std::string_view path, bool lastIsFile) {
    while (true) {
      const std::size_t slash = path.find('/');
      const std::string_view segment = path.substr(0, slash);
      if (slash == std::string_view::npos && lastIsFile)
        return true;
      if (segment == "..") {
        if (segments.empty())
          return false;
        segments.pop_back();
      } else if (!segment.empty() && segment != ".") {
        segments.push_back(segment);
      }
      if (slash == std::string_view::npos)
        return true;
      path.remove_prefix(slash + 1);
    }
  };
  add(from, true);
  if (!add(decoded, false)) {
    why = "the path leaves the archive; it is never read";
    return std::nullopt;
  }
  std::string entry;
  for (const std::string_view segment : segments) {
    if (!entry.empty())
      entry += '/';
    entry += segment;
  }
  // The segments no longer show a trailing slash, so `decoded` is asked for it: "maps/" is a
  // folder.
  if (entry.empty() || decoded.back() == '/') {
    why = "it names a folder, not an entry";
    return std::nullopt;
  }
  return entry;
}

KmzLinks::KmzLinks(KmzArchive& archive, std::string file, std::string firstEntry,
                   Messages& messages)
    : archive_(archive),
      file_(std::move(file)),
      firstEntry_(std::move(firstEntry)),
      messages_(messages) {
  // Taken from the member, as the parameter has been moved from. The first entry counts as read,
  // so a link back to it is not followed.
  read_.insert(firstEntry_);
}

KmzLinks::Followed KmzLinks::Skip(const XmlNode& link, const std::string& from,
                                  const std::string& why) const {
  std::string what = "NetworkLink";
  if (const XmlNode* name = link.FindChild("name"); name != nullptr && name->text())
    what += " " + Shown(*name->text());
  if (const std::optional<std::string_view> href = Href(link))
    what += " to " + Shown(*href);
  // Hrefs and entry names may hold any bytes: one line of text is shown.
  const std::string line = file_ + "/" + from + ": " + what + " skipped: " + why;
  messages_.Warning(ShownName(line));
  return {};
}

KmzLinks::Followed KmzLinks::Follow(const XmlNode& link, const std::string& from, int depth) {
  const std::optional<std::string_view> href = Href(link);
  if (!href)
    return Skip(link, from, "it has no href");
  std::string why;
  const std::optional<std::string> entry = LinkedEntryName(*href, from, why);
  if (!entry)
    return Skip(link, from, why);
  const std::optional<std::uint64_t> index = archive_.Find(*entry);
  if (!index)
    return Skip(link, from, "the archive holds no entry " + Shown(*entry));
  // The name compared is the resolved path, so "x.kml" and "./x.kml" count as one entry.
  if (read_.contains(*entry))
    return Skip(link, from, Shown(*entry) + " is read already (links in a cycle, or twice)");
  // A document reached through 15 links may still have its links followed, one reached through 16
  // may not.
  if (depth >= kMaxLinkDepth)
    return Skip(
        link, from,
        "it lies deeper than " + std::to_string(kMaxLinkDepth) + " links below " + firstEntry_);
  // Marked after the checks, so that a link too deep leaves the entry free for a shallower one,
  // and before Prepare, so that an entry that fails is not tried again.
  read_.insert(*entry);

  Followed result;
  // Holds if Prepare fails, which has then reported the error itself.
  result.outcome = Outcome::kFailed;
  result.entry = *entry;
  result.label = ShownName(file_ + "/" + *entry);
  result.document = std::make_unique<KmzEntryDocument>(archive_, *index, file_, messages_);
  if (!result.document->Prepare(result.label))
    return result;
  result.outcome = Outcome::kWalk;
  return result;
}
