/**
 * The text is fixed: the account state, not the language, is what is awaited.
 * It is English, so it reads left to right in the Arabic page too.
 */
export function LoadingScreen() {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4" data-testid="loading-screen">
      <div role="status" className="h-10 w-10 animate-spin rounded-full border-4 border-primary/20 border-t-primary" />
      <p dir="ltr" lang="en" className="text-sm text-muted-foreground">
        Loading ZELT…
      </p>
    </div>
  );
}
