#pragma once
// A list model of plain rows that each carry a unique `id`: a new list is applied
// as the least change a list view can follow (removals, moves, inserts and
// changed rows), so every row keeps its delegate while it stays in the list.
#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

namespace quel {

// `Row` has a `QString id` and an `operator==`; subclasses give `data` and `roleNames`.
template <class Row>
class KeyedRowModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    const QList<Row> &rows() const { return rows_; }

    void setRows(const QList<Row> &next)
    {
        // Rows that are gone leave first, from the end, so the others keep their delegates.
        QSet<QString> wanted;
        for (const Row &r : next) wanted.insert(r.id);
        for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
            if (wanted.contains(rows_.at(i).id)) continue;
            beginRemoveRows({}, int(i), int(i));
            rows_.removeAt(i);
            endRemoveRows();
        }
        // Then each place is filled in order: by moving the row there, or inserting it.
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QString &id = next.at(i).id;
            if (i < rows_.size() && rows_.at(i).id == id) {
                update(i, next.at(i));
                continue;
            }
            qsizetype from = -1;
            for (qsizetype j = i + 1; j < rows_.size(); ++j)
                if (rows_.at(j).id == id) {
                    from = j;
                    break;
                }
            if (from >= 0) {
                beginMoveRows({}, int(from), int(from), {}, int(i));
                rows_.move(from, i);
                endMoveRows();
                update(i, next.at(i));
            } else {
                beginInsertRows({}, int(i), int(i));
                rows_.insert(i, next.at(i));
                endInsertRows();
            }
        }
    }

protected:
    QList<Row> rows_;

private:
    void update(qsizetype i, const Row &row)
    {
        if (rows_.at(i) == row) return;
        rows_[i] = row;
        emit this->dataChanged(this->index(int(i)), this->index(int(i)));
    }
};

} // namespace quel
