/*
 * Puts a picture question between a request to leave the game and the action that does it.
 * guardAction stores the action in the one shared gate and pushes that gate on the caller's
 * navigation; viewWillAppear clears the last use and picks the next picture; textFieldShouldReturn
 * records the verdict and schedules the pop. The action runs in viewDidDisappear, once the gate is
 * off the stack, and only after a correct answer that was not cancelled; otherwise it is dropped
 * there. Because the gate object is reused, its flags and handler belong to a single showing.
 */
#include "ZEQParentalGateViewController.h"

#include "NSThread+Helpers.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIStoryboard.h"
#include "UIAlertView+UIQButtonContext.h"
#include "UITapGestureRecognizer.h"
#include "UIWeakCall.h"
#include "ZEQImageNamed.h"
#include "ZEQLinkOutGuard.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQNavigationController.h"
#include "ZEQQueue.h"
#include "ZEQShellScreens.h"
#include "ZEQInterfaceSounds.h"

#include <algorithm>
#include <cctype>

namespace {

// Never destroyed: the gate lives for the whole process.
std::shared_ptr<ZEQParentalGateViewController>& g_shared = *new std::shared_ptr<ZEQParentalGateViewController>();

// Works byte by byte. The parameter is an unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for bytes outside ASCII.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Splits at each single space, so that doubled and leading spaces give empty pieces.
std::vector<std::string> piecesOf(const std::string& text)
{
    // "red  bus" with two spaces gives "red", "" and "bus"; an empty text gives one empty piece,
    // so the result has at least one element.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text.find(' ', start);
        pieces.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return pieces;
        start = space + 1;
    }
}

// The verdict of one guarded link, given once: a handler dropped without running refuses it.
struct VerdictOnce {
    ZEQLinkOutGuard::Verdict verdict;
    bool given = false;
    void allow()
    {
        // Set before the call, so that the destructor does not add a refusal to a verdict already
        // given.
        given = true;
        if (verdict)
            verdict(true);
    }
    // The refusal goes through the main queue, so the caller's code runs after the current call
    // and not in the middle of releasing the handler. The verdict is moved into the block because
    // this object is gone by then.
    ~VerdictOnce()
    {
        if (!given && verdict)
            ZEQQueue::main().async([verdict = std::move(verdict)] { verdict(false); });
    }
};

} // namespace

ZEQParentalGateViewController::ZEQParentalGateViewController() = default;
ZEQParentalGateViewController::~ZEQParentalGateViewController() = default;

// --- The shared gate ---

std::shared_ptr<ZEQParentalGateViewController> ZEQParentalGateViewController::shared()
{
    // Created on first use, through the storyboard if the screen is registered there. An
    // unregistered screen, or one of another class, which the cast turns into null, falls through
    // to direct construction, so the result is never null.
    if (!g_shared) {
        ui::Storyboard storyboard(ZEQMainStoryboardName);
        if (storyboard.hasViewController(kStoryboardIdentifier))
            g_shared = std::dynamic_pointer_cast<ZEQParentalGateViewController>(
                storyboard.instantiateViewControllerWithIdentifier(kStoryboardIdentifier));
        if (!g_shared)
            g_shared = std::make_shared<ZEQParentalGateViewController>();
    }
    return g_shared;
}

bool ZEQParentalGateViewController::isSharedGate(const ui::ViewController& screen)
{
    // Compares with the stored pointer instead of calling shared(), so that asking does not create
    // a gate.
    return g_shared && g_shared.get() == &screen;
}

void ZEQParentalGateViewController::forgetShared()
{
    // The next call of shared() builds a new gate, whose question order starts afresh.
    g_shared.reset();
}

void ZEQParentalGateViewController::registerScreen()
{
    ui::Storyboard::registerViewController(ZEQMainStoryboardName, kStoryboardIdentifier,
                                           [] { return std::make_shared<ZEQParentalGateViewController>(); });
    // Links opened far from the screens (the sharing helpers) come through the gate over the
    // screen on top of the navigation.
    ZEQLinkOutGuard::setGuard([](ZEQLinkOutGuard::Verdict verdict) {
        // The state is shared because the handler is a copyable function: all its copies lead to
        // one verdict, and the refusal comes only when the last of them is released. A wrong
        // answer, a cancelled gate and an action that guardAction drops therefore all end in false
        // without code of their own.
        auto once = std::make_shared<VerdictOnce>();
        once->verdict = std::move(verdict);
        auto navigation = ZEQNavigationController::shared();
        ui::ViewController* top = navigation ? navigation->topViewController() : nullptr;
        if (!top) {
            ZEQLog("No screen to show the parental gate over; the page is not opened.");
            // Returning releases the only reference to the state, which refuses the link.
            return;
        }
        guardAction([once] { once->allow(); }, *top);
    });
}

void ZEQParentalGateViewController::guardAction(std::function<void()> action, ui::ViewController& from)
{
    ui::NavigationController* navigation = from.navigationController();
    auto gate = shared();
    const auto* current = dynamic_cast<ui::NavigationController*>(gate->parentViewController());
    // The whole stack is searched, not just its top, so a gate covered by another screen also
    // counts. Setting a new handler then would swap the action behind a question already on show,
    // and the same screen would be pushed twice.
    const bool onStack = current
                         && std::any_of(current->viewControllers().begin(), current->viewControllers().end(),
                                        [&](const auto& screen) { return screen == gate; });
    if (!navigation || onStack) {
        // Without a navigation, or while the gate is up, the action is dropped.
        ZEQLog("The parental gate cannot be shown now; the action is dropped.");
        return;
    }
    // Both are set before the push, because viewWillAppear reads the reason to choose the banner.
    gate->setReason(ZEQParentalGateReasonLinkout);
    gate->setCorrectAnswerHandler(std::move(action));
    navigation->pushViewController(gate, true);
}

void ZEQParentalGateViewController::openURLBehindGate(const std::string& address, ui::ViewController& from)
{
    // The address is copied into the action, which runs only after the gate has closed, when the
    // caller's string may be gone.
    guardAction([address] { openWebPage(address); }, from);
}

bool ZEQParentalGateViewController::openWebPage(const std::string& address)
{
    // The application logs why a page was not opened; the alert tells the one who asked for it,
    // who would otherwise see nothing happen.
    if (ui::Application::shared().openURL(address))
        return true;
    const std::string title = ZEQLocalizedString("WebPageNotOpenedTitle", "The page could not be opened.");
    const std::string ok = ZEQLocalizedString("OKButtonTitle", "OK");
    // Tested before the check for a web address, so that a missing address gets its own message
    // and not the one about refused kinds.
    if (address.empty()) {
        UIAlertView::showAlertViewWithTitle(title, ZEQLocalizedString("WebPageNoAddress", "No address is set for this page."), ok);
        return false;
    }
    if (!ui::Application::isWebAddress(address)) {
        // Refused on purpose (a file or another program's address): the alert does not offer it
        // for opening by hand either.
        UIAlertView::showAlertViewWithTitle(
            title, ZEQLocalizedString("WebPageRefusedMessage", "The game opens only web pages (http and https addresses)."), ok);
        return false;
    }
    UIAlertView::showAlertViewWithTitle(
        title,
        ZEQLocalizedString("WebPageNotOpenedMessage", "No program on this computer could show it. Open this address in a web browser:")
            + "\n" + address,
        ok);
    return false;
}

// --- The screen ---

void ZEQParentalGateViewController::loadView()
{
    const ui::Rect screen = ui::Screen::main().canvasBounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ZEQColor{0.13, 0.12, 0.16, 1});
    m_unblurredBackgroundView = std::make_shared<ui::ImageView>(root->bounds());
    m_blurredBackgroundView = std::make_shared<ui::ImageView>(root->bounds());
    // The blurred backdrop is added second and so covers the unblurred one; the panel comes after
    // both.
    for (const auto& backdrop : {m_unblurredBackgroundView, m_blurredBackgroundView}) {
        backdrop->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(backdrop);
    }

    // The panel sits high, above where a keyboard would rise.
    const double width = 280;
    // On a canvas 320 points wide, x is (320 - 280) / 2 = 20, and the flexible side margins keep
    // the panel centred when the width changes. Its height follows from its contents: the banner
    // ends at 56, the picture spans 68 to 208 and the field 222 to 256, which leaves 16 points
    // below.
    m_contentView = std::make_shared<ui::View>(ui::Rect{(screen.width() - width) / 2, 40, width, 272});
    m_contentView->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
    m_contentView->setBackgroundColor(ZEQColor::white());
    root->addSubview(m_contentView);

    m_bannerView = std::make_shared<ui::View>(ui::Rect{0, 0, width, 56});
    m_bannerView->setBackgroundColor(ZEQColor::fromRGBA255(32, 62, 96));
    m_bannerIcon = std::make_shared<ui::ImageView>(ui::Rect{10, 8, 40, 40});
    m_bannerIcon->setImage(ZEQImageNamed("parental-gate-icon"));
    m_bannerLabel = std::make_shared<ui::ImageView>(ui::Rect{56, 8, 180, 40});
    m_bannerLabel->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_bannerView->addSubview(m_bannerIcon);
    m_bannerView->addSubview(m_bannerLabel);
    m_contentView->addSubview(m_bannerView);

    // Overlaps the right end of the banner, so it must be added after the banner to be drawn above
    // it.
    m_closeButton = std::make_shared<ui::Button>(ui::Rect{width - 40, 12, 32, 32});
    m_closeButton->setTitle(std::string("X"));
    m_closeButton->setTitleColor(ZEQColor::white());
    m_closeButton->addTarget(ui::weakCall(this, &ZEQParentalGateViewController::xButtonTap), ui::ControlEventTouchUpInside);
    m_contentView->addSubview(m_closeButton);

    m_questionImage = std::make_shared<ui::ImageView>(ui::Rect{(width - 140) / 2, 68, 140, 140});
    m_questionImage->setContentMode(ui::ContentMode::ScaleAspectFit);
    m_contentView->addSubview(m_questionImage);

    m_answerField = std::make_shared<ui::TextField>(ui::Rect{20, 222, width - 40, 34});
    m_answerField->layer().setBorderWidth(1);
    m_answerField->layer().setBorderColor(ZEQColor{0.7, 0.7, 0.7, 1});
    m_answerField->layer().setCornerRadius(4);
    // Makes the Return key reach textFieldShouldReturn. sharedFrom needs the gate to be owned by a
    // shared pointer, as it is wherever this code creates one.
    m_answerField->setDelegate(ui::sharedFrom(this));
    m_contentView->addSubview(m_answerField);
    setView(root);
}

void ZEQParentalGateViewController::viewDidLoad()
{
    // Each picture is named by the everyday English words for what it shows (a name of two words
    // also counts written as one), after the gate's own words of old.
    m_questions = {
        {"parental-gate-quibam",
         {"quibam", "gomb", "mulo", "varnotel", "quibamgomb", "quibammulo", "globe", "earth", "world", "planet", "worldglobe",
          "earthglobe"}},
        {"parental-gate-yuq",
         {"yuq", "wimb", "sorna", "sornawimb", "glendrum", "sornaglendrum", "glenrum", "sornaglenrum", "tree", "oak", "oaktree"}},
        // The vehicle is a box with windows on two wheels: most grown-ups call it a car.
        {"parental-gate-tarlo",
         {"tarlo", "bixotarlo", "nembic", "bus", "minibus", "schoolbus", "van", "minivan", "campervan", "car", "motorcar", "automobile"}},
    };
    m_contentView->layer().setCornerRadius(5);
    // Without clipping, the square corners of the banner would stick out past the rounded panel.
    m_contentView->setClipsToBounds(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        ui::weakCall(this, [](ZEQParentalGateViewController& gate, ui::GestureRecognizer&) { gate.dismiss(); }));
    // The delegate is what limits this tap to the area outside the panel; without it a tap on the
    // answer field would close the gate.
    tap->setDelegate(ui::sharedFrom(this));
    view().addGestureRecognizer(tap);
}

void ZEQParentalGateViewController::viewWillAppear(bool)
{
    m_answerField->setText("");
    m_answerField->setBackgroundColor(ZEQColor::white());
    m_answerField->setTextColor(ZEQColor::black());
    m_answerField->setPlaceholder("Name this object");
    // These flags still hold the previous use. Left set, they would make textFieldShouldReturn and
    // dismiss return at once, and the gate could be neither answered nor closed.
    m_bannerDidFlash = false;
    m_answered = false;
    m_verdict = false;
    // Each showing moves on by one and wraps: with three questions, 0, 1, 2 and then 0 again. The
    // list must not be empty here, since the remainder by zero is undefined; viewDidLoad fills it
    // first.
    m_currentQuestion = (m_currentQuestion + 1) % static_cast<long>(m_questions.size());
    m_questionImage->setImage(ZEQImageNamed(m_questions[static_cast<std::size_t>(m_currentQuestion)].image));
    // Removes the green or red left by the last verdict.
    m_questionImage->setBackgroundColor(ZEQColor::clear());
    if (m_reason == ZEQParentalGateReasonLinkout)
        m_bannerLabel->setImage(ZEQImageNamed("parental-gate-linkout"));
}

void ZEQParentalGateViewController::viewDidAppear(bool)
{
    m_wasCancelled = false;
    // The answer is typed at once.
    m_answerField->becomeFirstResponder();
}

void ZEQParentalGateViewController::viewDidDisappear(bool)
{
    // Only the gate's own pop ends its use: a screen above it would leave it on the stack.
    if (auto* navigation = dynamic_cast<ui::NavigationController*>(parentViewController())) {
        const auto& stack = navigation->viewControllers();
        if (std::any_of(stack.begin(), stack.end(), [this](const auto& screen) { return screen.get() == this; }))
            return;
    }
    m_answerField->forceResignFirstResponder();
    // The handler leaves the member before it runs, because the action may open the gate again and
    // store a new handler, which clearing afterwards would wipe out. The explicit null is needed
    // since a moved-from function has an unspecified value. If the action does not run, it is
    // released at the end of this method.
    auto handler = std::move(m_correctHandler);
    m_correctHandler = nullptr;
    if (m_answered && m_verdict && !m_wasCancelled && handler)
        handler();
}

// --- Answers ---

bool ZEQParentalGateViewController::isAnswerCorrect() const
{
    // Until viewDidLoad has run there are no questions, and the index below would be out of range.
    if (m_questions.empty())
        return false;
    const auto& answers = m_questions[static_cast<std::size_t>(m_currentQuestion)].answers;
    // One matching piece is enough: for the tree picture, "a big Tree" splits into "a", "big" and
    // "tree" and passes, while "tree!" fails because punctuation stays. Answers must therefore be
    // stored in lower case and without spaces; the empty pieces of doubled spaces match none of
    // them.
    for (const auto& piece : piecesOf(m_answerField ? m_answerField->text() : std::string())) {
        if (std::find(answers.begin(), answers.end(), lowercased(piece)) != answers.end())
            return true;
    }
    return false;
}

bool ZEQParentalGateViewController::textFieldShouldReturn(ui::TextField&)
{
    // Only the first answer counts: a second Return during the delay would otherwise change the
    // verdict and schedule another pop.
    if (m_bannerDidFlash || m_answered)
        return true;
    m_answered = true;
    m_verdict = isAnswerCorrect();
    if (m_verdict) {
        ZEQInterfaceSounds::playSoundForKey("SoundCorrect");
        m_questionImage->setBackgroundColor(ZEQColor{0.18, 0.65, 0.14, 1});
        m_questionImage->setImage(ZEQImageNamed("parental-gate-correct"));
    } else {
        ZEQInterfaceSounds::playSoundForKey("SoundPass");
        m_questionImage->setBackgroundColor(ZEQColor{0.87, 0.07, 0.1, 1});
        m_questionImage->setImage(ZEQImageNamed("parental-gate-wrong"));
    }
    // The delay leaves the coloured verdict in view before the gate closes. The action does not
    // run here: the pop leads to viewDidDisappear, which reads m_verdict. The call holds the gate
    // weakly, so a pending timer does not keep it alive.
    NSThread::runInMainAfterDelay(kVerdictSeconds, ui::weakCall(this, [](ZEQParentalGateViewController& gate) {
                                      gate.m_bannerDidFlash = true;
                                      gate.popAnimated();
                                  }));
    return false;
}

void ZEQParentalGateViewController::xButtonTap(ui::Control&)
{
    dismiss();
}

void ZEQParentalGateViewController::dismiss()
{
    // Once answered, the gate closes by itself with that answer's verdict.
    if (m_answered || m_bannerDidFlash)
        return;
    // Set before the pop, because viewDidDisappear reads it to decide about the action.
    m_wasCancelled = true;
    popAnimated();
}

bool ZEQParentalGateViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch& touch)
{
    // The touch is converted to the panel's own coordinates, where the panel spans 0 to 280 by 0
    // to 272: a touch at (10, 10) is left to the controls, one at (-5, 10) goes to the tap that
    // closes the gate.
    return !m_contentView->bounds().contains(touch.locationInView(m_contentView.get()));
}

bool ZEQParentalGateViewController::isTopScreen() const
{
    // A gate without a parent, or with a parent that is no navigation, gives null here and counts
    // as not on top.
    auto* navigation = dynamic_cast<ui::NavigationController*>(parentViewController());
    return navigation && navigation->topViewController() == this;
}

void ZEQParentalGateViewController::popAnimated()
{
    // The gate pops only itself: when it is no longer on top, nothing is popped.
    if (!isTopScreen())
        return;
    // The unchecked cast relies on isTopScreen, which has just found the parent to be a navigation
    // controller; keep that test in front of it.
    static_cast<ui::NavigationController*>(parentViewController())->popViewControllerAnimated(true);
}
