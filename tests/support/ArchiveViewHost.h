#pragma once
// An Archive View in an MDI frame of its own, for tests that browse a catalogue through the window:
//   testsupport::ArchiveViewHost host;  // after the catalogue is filled
//   host.Select(2);                     // the tree's item 2, clicked as a user clicks it
//   host.Grid().CellText(0, 0);

#include "archives/Arcview.h"
#include "platform/Forms.h"
#include "support/Frame.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class ArchiveViewHost {
public:
    ArchiveViewHost() : frame_(MakeMdiFrame()) {
        view_ = CreateForm<TArchiveView>();
        QApplication::processEvents();
    }
    ArchiveViewHost(const ArchiveViewHost&) = delete;
    ArchiveViewHost& operator=(const ArchiveViewHost&) = delete;

    TArchiveView* View() const { return view_; }
    TRxDBGrid& Grid() const { return *view_->RxDBGrid1; }
    TForm& Frame() const { return *frame_; }

    // Selects an item of the tree the way a click does: the outline reports it and Outline1Click runs.
    void Select(int index) {
        ASSERT_NE(view_, nullptr);
        TOutline& tree = *view_->Outline1;
        tree.SetSelectedItem(index);
        QApplication::processEvents();
        const QRect r = tree.ItemRect(index);
        ASSERT_FALSE(r.isEmpty()) << "item " << index << " is not shown";
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
        ASSERT_EQ(tree.SelectedItem(), index);
    }

private:
    std::unique_ptr<TForm> frame_;
    TArchiveView* view_ = nullptr;
};

} // namespace testsupport
