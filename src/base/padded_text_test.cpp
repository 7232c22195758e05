/*
 * Builds a text by each route in a table, then checks both its content and that at least kPadding
 * readable bytes follow it. The table holds lambdas that run inside the loop, so a case starts
 * from its own fresh text. roomAfter works out the bytes left from the string behind the text.
 */
#include "base/padded_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace base {
namespace {

// The readable bytes after the text's end.
size_t roomAfter(const PaddedText& text) {
  if (text.data() != text.str().data()) return PaddedText::kPadding;  // the zeros of empty text
  // Capacity counts from the start of the buffer, so the text's own bytes come off: capacity 1100
  // with size 1000 leaves 100.
  return text.str().capacity() - text.size();
}

// Every way of filling the text keeps the room after it.
TEST(PaddedText, KeepsTheRoomHoweverItIsFilled) {
  const std::string longer(1000, 'x');
  struct Case {
    const char* name;
    std::function<PaddedText()> make;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty", [] { return PaddedText(); }, ""},
      {"made of a view", [] { return PaddedText("abc"); }, "abc"},
      {"appended in pieces",
       [&] {
         PaddedText text;
         // 1000 is not a multiple of 7, so substr shortens the last piece to 6 bytes.
         for (size_t at = 0; at < longer.size(); at += 7) text.append(std::string_view(longer).substr(at, 7));
         return text;
       },
       longer},
      {"reserved exactly, then filled",
       [&] {
         PaddedText text;
         // Asks for no more than the text's 1000 bytes; the padding has to come on top of them.
         text.reserve(longer.size());
         text.append(longer);
         return text;
       },
       longer},
      {"copied",
       [&] {
         const PaddedText original(longer);
         PaddedText copy(original);
         return copy;
       },
       longer},
      {"assigned a copy",
       [] {
         const PaddedText original("abc");
         PaddedText copy;
         copy = original;
         return copy;
       },
       "abc"},
      {"assigned a part of itself",
       [&] {
         PaddedText text(longer + "tail");
         // The view points into the buffer being assigned to, so the four bytes must survive the
         // replacement of their own storage.
         text = text.view().substr(longer.size());
         return text;
       },
       "tail"},
      {"moved from",
       [] {
         PaddedText text("abc");
         PaddedText taken(std::move(text));
         return text;  // NOLINT(bugprone-use-after-move): what is left is empty and readable
       },
       ""},
      {"its front dropped",
       [&] {
         PaddedText text(longer + "tail");
         text.dropFront(longer.size());
         return text;
       },
       "tail"},
      {"cleared", [&] {
         PaddedText text(longer);
         text.clear();
         return text;
       },
       ""},
      {"released", [&] {
         PaddedText text(longer);
         text.release();
         return text;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PaddedText text = c.make();
    EXPECT_EQ(text, c.expected);
    EXPECT_GE(roomAfter(text), PaddedText::kPadding);
  }
}

}  // namespace
}  // namespace base
