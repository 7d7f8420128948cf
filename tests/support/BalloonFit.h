#pragma once
// How a shown message balloon sits on its screen: the whole text readable (at once or by
// scrolling inside the balloon), every button visible and clear of the text, the balloon
// inside the screen.
#include <QString>

class TBalloonDialog;

namespace testsupport {

// Empty when the shown balloon fits; otherwise what does not.
QString BalloonFitFault(const TBalloonDialog& balloon);
// Shows a message of text with the buttons of the set, as the program shows it, and tells
// what does not fit (empty when all does); scrolled tells whether its text scrolls. With a
// picture name, the balloon as drawn is kept under it among the tests' output.
QString ShownMessageFitFault(const QString& text, unsigned buttons, bool* scrolled = nullptr,
                             const QString& picture = QString());

} // namespace testsupport
