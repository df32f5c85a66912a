/** Stands in while a page's code is fetched from the embedded files. */
export function PageLoading() {
  return (
    <div className="flex h-full min-h-40 items-center justify-center" role="status" aria-busy="true" data-testid="page-loading">
      <span className="size-8 animate-spin rounded-full border-4 border-primary/30 border-t-primary" />
    </div>
  );
}
