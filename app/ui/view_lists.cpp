#include "app/ui/view_lists.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

namespace quillet::ui {

QTableView* MakeList(QWidget* parent, int id) {
    auto* list = new QTableView(parent);
    list->setProperty("controlId", id);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    list->setSortingEnabled(false);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setStretchLastSection(false);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The selection stays as visible when the list does not have the focus.
    QPalette colours = list->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    list->setPalette(colours);
    return list;
}

void ApplyRowHeight(QTableView* list, const QFont& font) {
    list->verticalHeader()->setMinimumSectionSize(1);
    list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 3);
}

} // namespace quillet::ui
