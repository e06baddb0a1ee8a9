#pragma once
// A list model over rows worked out in C++. A new set of rows is applied as the
// least change the list view can follow: rows that keep their place by id stay
// (changed ones are updated in place), the rows between the kept ends are removed
// and inserted. So new rows at either end never rebuild the rows already shown.
#include <QAbstractListModel>
#include <QList>

namespace quel {

template<typename Row>
class RowListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    const QList<Row> &rows() const { return rows_; }

    void setRows(QList<Row> next) {
        const qsizetype n = rows_.size();
        const qsizetype m = next.size();
        qsizetype pre = 0;
        while (pre < n && pre < m && rows_.at(pre).id == next.at(pre).id) ++pre;
        qsizetype suf = 0;
        while (suf < n - pre && suf < m - pre && rows_.at(n - 1 - suf).id == next.at(m - 1 - suf).id) ++suf;
        if (n - pre - suf > 0) {
            beginRemoveRows({}, int(pre), int(n - suf - 1));
            rows_.remove(pre, n - pre - suf);
            endRemoveRows();
        }
        if (m - pre - suf > 0) {
            beginInsertRows({}, int(pre), int(m - suf - 1));
            for (qsizetype i = pre; i < m - suf; ++i) rows_.insert(i, next.at(i));
            endInsertRows();
        }
        qsizetype from = -1;
        for (qsizetype i = 0; i <= m; ++i) {
            const bool differs = i < m && !(rows_.at(i) == next.at(i));
            if (differs) {
                rows_[i] = next.at(i);
                if (from < 0) from = i;
            } else if (from >= 0) {
                emit dataChanged(index(int(from)), index(int(i - 1)));
                from = -1;
            }
        }
    }

protected:
    QList<Row> rows_;
};

} // namespace quel
