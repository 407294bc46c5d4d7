#pragma once

#include <QObject>
#include <QtQml/qqml.h>

// How the main frame's top bar fits its width. The full bar (wordmark with its emblem,
// roomy tabs) is kept while the search box still gets MinimumSearchWidth; narrower bars
// first narrow the tabs, then drop the emblem, then shrink the wordmark, so nothing ever
// overlaps down to the smallest window.
class TopBarLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Inputs: the bar's width, the six tab labels' text widths added up, and the wordmark
    // text's width at its full size.
    Q_PROPERTY(double barWidth MEMBER m_barWidth NOTIFY changed)
    Q_PROPERTY(double tabTextWidth MEMBER m_tabTextWidth NOTIFY changed)
    Q_PROPERTY(double wordmarkTextWidth MEMBER m_wordmarkTextWidth NOTIFY changed)
    Q_PROPERTY(bool emblemShown READ emblemShown NOTIFY changed)
    Q_PROPERTY(double tabPadding READ tabPadding NOTIFY changed)
    Q_PROPERTY(double wordmarkSize READ wordmarkSize NOTIFY changed)

public:
    static constexpr double MinimumSearchWidth = 150;
    static constexpr double WordmarkSize = 30;
    static constexpr double EmblemWidth = 60;

    struct Fit
    {
        bool emblemShown = true;
        double tabPadding = 12;
        double wordmarkSize = WordmarkSize;
        bool operator==(const Fit &) const = default;
    };
    // The first of the fits, fullest first, that leaves the search box its minimum; the
    // most compact one when none does.
    static Fit fitFor(double barWidth, double tabTextWidth, double wordmarkTextWidth);
    // The width the bar's contents take besides the search box.
    static double widthBesideSearch(const Fit &fit, double tabTextWidth, double wordmarkTextWidth);

    using QObject::QObject;

    bool emblemShown() const { return fit().emblemShown; }
    double tabPadding() const { return fit().tabPadding; }
    double wordmarkSize() const { return fit().wordmarkSize; }

Q_SIGNALS:
    void changed();

private:
    Fit fit() const { return fitFor(m_barWidth, m_tabTextWidth, m_wordmarkTextWidth); }

    double m_barWidth = 0;
    double m_tabTextWidth = 0;
    double m_wordmarkTextWidth = 0;
};
